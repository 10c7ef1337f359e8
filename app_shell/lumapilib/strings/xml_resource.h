// XmlResource: texts by name in the user's language from "StringTable.xml". The first object
// of the device that loads the table serves every other object, in every process, through
// the shared block and the events "EventStringRequest" and "EventStringReady".
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "mfc/cstring.h"
#include "xmldom/xmldom.h"

class XmlResource {
 public:
  XmlResource();
  // Closes its handles; a process that is ending may end the thread in there.
  ~XmlResource() noexcept(false);
  // Member-wise copies, as the class always had (handles are shared, never duplicated).
  XmlResource(const XmlResource&) = default;
  XmlResource& operator=(const XmlResource&) = default;

  // The text of `name` in `language` (-1: the shell language), falling back to language 0;
  // empty when there is none, at once when no server runs. Valid until the next call on this object.
  const char16_t* GetString(const char16_t* name, int language);

  bool IsServing() const { return m_serving != 0; }
  // Forgets the handles (an ending process closes them), so that destruction touches no
  // kernel object and no per-process state.
  void Abandon();

 private:
  bool InitializeXML();
  static void LangIdToTagName(int language, mfc::CString& tag);
  void ReleaseResource();
  static ce::DWORD WaitStringRequestThread(ce::LPVOID self);
  // The server's answer, read from the process's document.
  static mfc::CString Lookup(const char16_t* name, int language);
  mfc::CString AskServer(const char16_t* name, int language) const;

  xmldom::Node m_foundNode;
  ce::HANDLE m_requestEvent;
  ce::HANDLE m_readyEvent;
  ce::HANDLE m_serverThread;
  uint8_t m_serving = 0;
  mfc::CString m_result;
};

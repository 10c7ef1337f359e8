// CLumListView: a read-only text panel. Appended texts are broken into lines that fit the
// panel's text width and shown a page of lines at a time.
#pragma once

#include <vector>

#include "app_shell/lumguilib/lum_ctl.h"

inline constexpr int kListViewMaxLines = 1000;

class CLumListView : public CLumCtl {
 public:
  // A list view starts visible and accepts input.
  CLumListView() { m_byState = LUMCTL_VISIBLE; }
  CLumListView(const CLumListView&) = default;
  CLumListView& operator=(const CLumListView&) = default;

  bool Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName);
  bool Create(mfc::CWnd* window, CPostman* postman, ce::UINT id) { return CLumCtl::Create(window, postman, id); }
  void OnPaint(mfc::CDC* dc) override;

  // Appends the text; with relayout the whole content is broken into lines again. No repaint.
  bool AddItem(mfc::CString text, bool relayout);
  void ClearItem();
  void SetChangeLine(bool lineFeed) { m_bLineFeed = lineFeed; }
  void SetLumListViewParaCurrItemIdx(int topLine) { m_nTopLine = topLine; }
  void GetLumListViewParaCurrItemIdx(int* topLine) const { *topLine = m_nTopLine; }
  int GetLineCount() const { return m_nLineCount; }
  int GetLinesPerPage() const { return m_nLinesPerPage; }
  int GetPageCount() const { return m_nPageCount; }
  mfc::CString GetLine(int line) const;

  void MoveTopPage();
  void MovePrevPage();
  void MoveNextPage();
  void MoveNextItem();
  void MovePrevItem();
  void MoveBottomPage();
  void FocusLastLine(bool repaint);

 private:
  struct Line {
    int start;   // offset into the content
    int length;  // characters
  };
  void Layout();
  void SetTopLine(int topLine);
  void OnUp(int x, int y) override;

  int m_nTopLine = 0;
  mfc::CString m_strContent;
  int m_nLineCount = 0;
  int m_nLinesPerPage = 0;
  int m_nPageCount = 0;
  std::vector<Line> m_lines;
  bool m_bLineFeed = true;
};

#include "app_shell/shellcommon/stand_ins.h"

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/sim/catalogue.h"

namespace shell {
namespace {

std::string FileNameOf(const std::u16string& path) {
  const std::u16string name = path.substr(path.rfind(u'\\') + 1);
  return std::string(name.begin(), name.end());
}

StandIn Windowed(std::u16string path, std::u16string title, std::u16string className = {}) {
  StandIn s;
  s.devicePath = std::move(path);
  s.behaviour.title = std::move(title);
  s.behaviour.className = std::move(className);
  return s;
}

}  // namespace

std::vector<StandIn> ShellStandIns() {
  const std::u16string shellFolder = u"\\ShellDisk\\Shell\\";
  std::vector<StandIn> list;
  StandIn entry;
  entry.devicePath = shellFolder + u"WynShell.exe";
  entry.behaviour.starts = u"Igniter.exe";
  entry.behaviour.endsAfterStart = true;
  list.push_back(entry);
  StandIn launcher = Windowed(shellFolder + u"Startdeck.exe", kTitleStartdeck);
  launcher.behaviour.answerHeartbeat = kHeartbeatStartdeck;
  launcher.behaviour.visible = true;
  list.push_back(launcher);
  list.push_back(Windowed(shellFolder + u"LumCursor.exe", kTitleCursor));
  list.push_back(Windowed(shellFolder + u"Unplug.exe", kTitleUnplug));
  list.push_back(Windowed(shellFolder + u"Cautionbox.exe", kTitleUnplug));
  list.push_back(Windowed(shellFolder + u"Callbar.exe", kTitleCallbar));
  list.push_back(Windowed(shellFolder + u"Phonedeck.exe", kTitlePhone));
  list.push_back(Windowed(shellFolder + u"Contacts.exe", kTitleContacts));
  list.push_back(Windowed(shellFolder + u"Tunedeck.exe", kTitleMusic));
  list.push_back(Windowed(shellFolder + u"Pictarn.exe", kTitlePhoto));
  for (const char16_t* applet : {u"Brightness.exe", u"Language.exe", u"Volume.exe", u"Information.exe", u"Reset.exe",
                                 u"Meridian.exe"}) {
    list.push_back(Windowed(shellFolder + applet, kTitleSettings));
  }
  list.push_back(Windowed(shellFolder + u"Tvbridge.exe", kTitleTv));
  list.push_back(Windowed(shellFolder + u"Filewalk.exe", u"Filewalk"));
  list.push_back(Windowed(shellFolder + u"Chargeview.exe", u"Chargeview"));
  list.push_back(Windowed(u"\\ShellDisk\\DTV\\Dtvtuner.exe", kTitleTv));
  list.push_back(Windowed(u"\\ShellDisk\\VideoPlayer\\Kinolet.exe", kTitleVideo));
  list.push_back(Windowed(u"\\ShellDisk\\Navi\\NavStub.exe", u"NavStub", u"NavStubClass"));
  return list;
}

bool InstallShellStandIns(ce::sim::Device& device) {
  auto& catalogue = ce::sim::CatalogueOf(device);
  for (const StandIn& s : ShellStandIns()) {
    const std::string name = FileNameOf(s.devicePath);
    if (catalogue.FindProgram(name) != nullptr) continue;
    if (!ce::sim::InstallProgram(device, s.devicePath, StubWindowProgram(name, s.behaviour))) return false;
  }
  return true;
}

}  // namespace shell

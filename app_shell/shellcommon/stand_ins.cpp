/*
 * Builds a list of device paths, each with the window behaviour its program shall show, and
 * installs a stub program for each entry. ShellStandIns only describes the programs;
 * InstallShellStandIns turns each description into a catalogue entry through StubWindowProgram.
 * Programs with a real implementation have to be in the catalogue before the install runs, since
 * only then are their entries skipped.
 */
#include "app_shell/shellcommon/stand_ins.h"

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/sim/catalogue.h"

namespace shell {
namespace {

// Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
// The narrowing char by char suits ASCII names only.
std::string FileNameOf(const std::u16string& path) {
  const std::u16string name = path.substr(path.rfind(u'\\') + 1);
  return std::string(name.begin(), name.end());
}

// Leaves visible at false, so the window exists for lookups by title but is not shown. An empty
// className makes the stub use its default class.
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
  // The platform's shell: starts the boot console, keeps the windows other programs look for.
  StandIn entry = Windowed(shellFolder + u"WynShell.exe", u"WynShell", u"WynShell");
  // A bare name: unless it can be opened as it stands, LaunchProgram looks in the folder of the
  // running program, here the shell folder.
  entry.behaviour.starts = u"Igniter.exe";
  // A second start still launches Igniter.exe but opens no further windows.
  entry.behaviour.singleInstance = true;
  entry.behaviour.moreWindows = {{u"MainShell", u"MainShell"}};
  list.push_back(entry);
  // Programs of the system that are not built yet, hidden until asked.
  list.push_back(Windowed(shellFolder + u"Callbar.exe", kTitleCallbar));
  list.push_back(Windowed(shellFolder + u"Phonedeck.exe", kTitlePhone));
  list.push_back(Windowed(shellFolder + u"Contacts.exe", kTitleContacts));
  list.push_back(Windowed(shellFolder + u"Tvbridge.exe", kTitleTv));
  // Full-screen programs a person opens from the launcher and leaves with a tap.
  auto screen = [&list](std::u16string path, std::u16string title, std::u16string className = {}) {
    StandIn s = Windowed(std::move(path), std::move(title), std::move(className));
    s.behaviour.visible = true;
    s.behaviour.closesOnTap = true;
    list.push_back(s);
    // The pointer is good only until the next push_back, which may move the elements. Callers
    // therefore use it within the same statement, as Calibration.exe does below.
    return &list.back();
  };
  screen(shellFolder + u"Tunedeck.exe", kTitleMusic);
  screen(shellFolder + u"Pictarn.exe", kTitlePhoto);
  for (const char16_t* applet :
       {u"Brightness.exe", u"Language.exe", u"Volume.exe", u"Information.exe", u"Reset.exe", u"Meridian.exe"}) {
    // The six applets share one title, so a lookup by title cannot tell which of them is open.
    screen(shellFolder + applet, kTitleSettings);
  }
  screen(shellFolder + u"Calibration.exe", u"Calibration")->behaviour.storesCalibration = true;
  screen(u"\\ShellDisk\\VideoPlayer\\Kinolet.exe", kTitleVideo);
  // Outside programs.
  screen(shellFolder + u"Filewalk.exe", u"Filewalk", u"Filewalk");
  screen(shellFolder + u"Chargeview.exe", u"Chargeview", u"Chargeview");
  // Has the same title as Tvbridge.exe above; the class "DTV" is what sets its window apart from
  // that one's default class.
  screen(u"\\ShellDisk\\DTV\\Dtvtuner.exe", kTitleTv, u"DTV")->behaviour.moreWindows = {{u"Vexaro_DTV", u"Vexaro_DTV"}};
  screen(u"\\MyFlashDisk\\NavStub\\NavStub.exe", u"NavStub", u"NavStubClass");
  list.push_back(Windowed(shellFolder + u"Alertpop.exe", u"Bluetooth Show Alert Message", u"Alertpop"));
  StandIn installer;
  // With no title set, the stub opens no window and returns 0.
  installer.devicePath = u"\\Windows\\Wceload.exe";  // nothing to install: ends at once
  list.push_back(installer);
  return list;
}

bool InstallShellStandIns(ce::sim::Device& device) {
  auto& catalogue = ce::sim::CatalogueOf(device);
  for (const StandIn& s : ShellStandIns()) {
    const std::string name = FileNameOf(s.devicePath);
    // The match is by file name alone, whatever folder the existing program lies in.
    if (catalogue.FindProgram(name) != nullptr) continue;
    // The first failure ends the loop: entries installed before it stay, and later ones are not
    // tried.
    if (!ce::sim::InstallProgram(device, s.devicePath, StubWindowProgram(name, s.behaviour))) return false;
  }
  return true;
}

}  // namespace shell

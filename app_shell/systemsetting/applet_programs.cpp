// The six programs: their resources, single-instance rules and install calls.
#include "app_shell/shellcommon/dialog_program.h"
#include "app_shell/systemsetting/applet_program.h"
#include "app_shell/systemsetting/brightness_page.h"
#include "app_shell/systemsetting/information_page.h"
#include "app_shell/systemsetting/language_page.h"
#include "app_shell/systemsetting/meridian_page.h"
#include "app_shell/systemsetting/reset_page.h"
#include "app_shell/systemsetting/systemsetting.h"
#include "app_shell/systemsetting/volume_page.h"
#include "ce/resources.h"

namespace applets {
namespace {

// The small size holds only until AppletPage::OnInitDialog stretches the popup over the whole
// screen and sets the title again.
constexpr ce::DialogTemplate kPageTemplate = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"WynSettings", u"System", 8, {}};
// The id must be kIddPage, the default template id of AppletPage's constructor. One template can
// serve every page because the pages draw their own content.
constexpr ce::DialogResource kPageDialogs[] = {{kIddPage, &kPageTemplate}};
// Each program's icon, a picture of the device image.
constexpr ce::IconResource kInformationIcon[] = {{kIdiApplication, u"\\Windows\\Information\\128.png"}};
// Each program uses the same icon id with its own picture, since AppletPage loads kIdiApplication
// whichever applet is running.
constexpr ce::IconResource kLanguageIcon[] = {{kIdiApplication, u"\\Windows\\Language\\128.png"}};
constexpr ce::IconResource kResetIcon[] = {{kIdiApplication, u"\\Windows\\Reset\\128.png"}};
constexpr ce::IconResource kMeridianIcon[] = {{kIdiApplication, u"\\Windows\\Meridian\\128.png"}};
constexpr ce::IconResource kBrightnessIcon[] = {{kIdiApplication, u"\\Windows\\Brightness\\128.png"}};
constexpr ce::IconResource kVolumeIcon[] = {{kIdiApplication, u"\\Windows\\Volume\\128.png"}};
// The slots that matter here are the second for dialogs, the third for bitmaps and the fourth for
// icons. These five tables differ only in the icon.
constexpr ce::ResourceTable kInformationResources = {{}, kPageDialogs, {}, kInformationIcon};
constexpr ce::ResourceTable kLanguageResources = {{}, kPageDialogs, {}, kLanguageIcon};
constexpr ce::ResourceTable kResetResources = {{}, kPageDialogs, {}, kResetIcon};
constexpr ce::ResourceTable kMeridianResources = {{}, kPageDialogs, {}, kMeridianIcon};
constexpr ce::ResourceTable kBrightnessResources = {{}, kPageDialogs, {}, kBrightnessIcon};

// The key pad is a second dialog id on the same template, so a page constructed with kIddKeyPad
// starts from the same popup frame as the main one.
constexpr ce::DialogResource kVolumeDialogs[] = {{kIddPage, &kPageTemplate}, {kIddKeyPad, &kPageTemplate}};
// FM buttons (255-262) and the key pad's keys (179-204), files of the device image.
constexpr ce::BitmapResource kVolumeBitmaps[] = {
    {179, u"\\Windows\\Volume\\179.bmp"}, {180, u"\\Windows\\Volume\\180.bmp"}, {181, u"\\Windows\\Volume\\181.bmp"},
    {182, u"\\Windows\\Volume\\182.bmp"}, {183, u"\\Windows\\Volume\\183.bmp"}, {184, u"\\Windows\\Volume\\184.bmp"},
    {185, u"\\Windows\\Volume\\185.bmp"}, {186, u"\\Windows\\Volume\\186.bmp"}, {187, u"\\Windows\\Volume\\187.bmp"},
    {188, u"\\Windows\\Volume\\188.bmp"}, {189, u"\\Windows\\Volume\\189.bmp"}, {190, u"\\Windows\\Volume\\190.bmp"},
    {191, u"\\Windows\\Volume\\191.bmp"}, {192, u"\\Windows\\Volume\\192.bmp"}, {193, u"\\Windows\\Volume\\193.bmp"},
    {194, u"\\Windows\\Volume\\194.bmp"}, {195, u"\\Windows\\Volume\\195.bmp"}, {196, u"\\Windows\\Volume\\196.bmp"},
    {197, u"\\Windows\\Volume\\197.bmp"}, {198, u"\\Windows\\Volume\\198.bmp"}, {199, u"\\Windows\\Volume\\199.bmp"},
    {200, u"\\Windows\\Volume\\200.bmp"}, {201, u"\\Windows\\Volume\\201.bmp"}, {202, u"\\Windows\\Volume\\202.bmp"},
    {203, u"\\Windows\\Volume\\203.bmp"}, {204, u"\\Windows\\Volume\\204.bmp"}, {255, u"\\Windows\\Volume\\255.bmp"},
    {256, u"\\Windows\\Volume\\256.bmp"}, {257, u"\\Windows\\Volume\\257.bmp"}, {258, u"\\Windows\\Volume\\258.bmp"},
    {259, u"\\Windows\\Volume\\259.bmp"}, {260, u"\\Windows\\Volume\\260.bmp"}, {261, u"\\Windows\\Volume\\261.bmp"},
    {262, u"\\Windows\\Volume\\262.bmp"},
};
// The one table with bitmaps filled in; the other programs leave that slot empty.
constexpr ce::ResourceTable kVolumeResources = {{}, kVolumeDialogs, kVolumeBitmaps, kVolumeIcon};

// Page and Rule are template parameters, so each pair yields its own AppletApp type and its own
// AppMain function. The address of that function is all the program entry needs; no page type or
// rule has to be stored at run time.
template <class Page, InstanceRule Rule>
bool Install(ce::sim::Device& device, std::u16string_view path, std::string_view file,
             const ce::ResourceTable& resources) {
  // When the program runs, AppletApp::InitInstance applies the rule first and constructs Page only
  // if the start may go on.
  return shell::InstallDialogProgram(device, path, file, resources, &shell::AppMain<AppletApp<Page, Rule>>);
}

}  // namespace
}  // namespace applets

using applets::InstanceRule;

// With Always, Volume neither looks for the shared event nor creates it: it opens beside a running
// applet, and while it runs it does not keep the others from starting.
bool Volume_Install(ce::sim::Device& device, std::u16string_view path) {
  return applets::Install<applets::CVolumePage, InstanceRule::Always>(device, path, "Volume.exe",
                                                                      applets::kVolumeResources);
}
// Information, Language, Reset and Meridian share one event. Starting Information while Language
// is open finds that event, brings the window with the shared title forward and ends, so the
// person sees the running page and not the one just chosen.
bool Information_Install(ce::sim::Device& device, std::u16string_view path) {
  return applets::Install<applets::CInformationPage, InstanceRule::BringForward>(device, path, "Information.exe",
                                                                                 applets::kInformationResources);
}
bool Language_Install(ce::sim::Device& device, std::u16string_view path) {
  return applets::Install<applets::CLanguagePage, InstanceRule::BringForward>(device, path, "Language.exe",
                                                                              applets::kLanguageResources);
}
bool Reset_Install(ce::sim::Device& device, std::u16string_view path) {
  return applets::Install<applets::CResetPage, InstanceRule::BringForward>(device, path, "Reset.exe",
                                                                           applets::kResetResources);
}
bool Meridian_Install(ce::sim::Device& device, std::u16string_view path) {
  return applets::Install<applets::CMeridianPage, InstanceRule::BringForward>(device, path, "Meridian.exe",
                                                                              applets::kMeridianResources);
}
// Brightness ends silently when a guarded applet already runs. If it is the first, it holds the
// event itself, so a later start of Reset brings a settings window forward instead of opening its
// own.
bool Brightness_Install(ce::sim::Device& device, std::u16string_view path) {
  return applets::Install<applets::CBrightnessPage, InstanceRule::EndAtOnce>(device, path, "Brightness.exe",
                                                                             applets::kBrightnessResources);
}

// Installs in this order and stops at the first failure. If Language_Install returns false, Reset,
// Meridian and Brightness are not tried, while Volume and Information stay installed, as nothing
// here undoes them.
bool SystemSetting_InstallAll(ce::sim::Device& device) {
  return Volume_Install(device) && Information_Install(device) && Language_Install(device) && Reset_Install(device) &&
         Meridian_Install(device) && Brightness_Install(device);
}

// Information: a read-only page of device facts from the model file, the kernel's I/O
// controls, the system library, the registry and other products' files.
#pragma once

#include <functional>
#include <string>

#include "app_shell/systemsetting/applet_page.h"
#include "app_shell/systemsetting/information_lines.h"

namespace applets {

// Every fact read afresh (the page reads them on each paint).
InfoFacts ReadInformationFacts(const std::u16string& folder, bool largeScreen,
                               const std::function<std::u16string(const char16_t*)>& text);

class CInformationPage : public AppletPage {
 public:
  CInformationPage();

 protected:
  void InitApplet() override;
  void DrawContent(ce::HDC page) override;
};

}  // namespace applets

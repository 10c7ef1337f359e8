// imagegen: writes the default device image (or its gallery) from the committed sources.
//   imagegen --profile fresh|configured --out DIR [--source DIR]
//   imagegen --gallery FILE.png [--source DIR]
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/imagegen/src/file_formats.h"
#include "tools/imagegen/src/gallery.h"
#include "tools/imagegen/src/image_builder.h"

// Reads the options first, then does one of two jobs: renders every picture into one gallery PNG,
// or builds the device image tree for a profile. The source folder defaults to the built-in one
// and the profile to "configured". The library calls report errors as text, empty meaning success.
// The exit code is 0 on success, 1 when the work fails and 2 for wrong usage.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  imagegen::ImageSources sources{imagegen::DefaultSourceDir()};
  std::string profile = imagegen::kProfileConfigured, out, gallery;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option given last without its value, such as a trailing --out, fails this test and ends
    // in the usage text.
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--profile" && hasValue) {
      profile = args[++i];
    } else if (args[i] == "--out" && hasValue) {
      out = args[++i];
    } else if (args[i] == "--source" && hasValue) {
      sources.dir = args[++i];
    } else if (args[i] == "--gallery" && hasValue) {
      gallery = args[++i];
    } else {
      std::cerr << "usage: imagegen --profile fresh|configured --out DIR [--source DIR]\n"
                   "       imagegen --gallery FILE.png [--source DIR]\n";
      return 2;
    }
  }
  // The gallery takes precedence: with --out also given, no image is written and the profile has
  // no effect.
  if (!gallery.empty()) {
    std::vector<imagegen::NamedPicture> pictures;
    if (std::string e = imagegen::RenderAllPictures(sources, &pictures); !e.empty()) {
      std::cerr << "imagegen: " << e << "\n";
      return 1;
    }
    imagegen::Fonts fonts;
    const imagegen::Bytes png = imagegen::EncodePng(imagegen::ComposeGallery(pictures, fonts), false);
    std::ofstream f(gallery, std::ios::binary);
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!f) {
      std::cerr << "imagegen: cannot write " << gallery << "\n";
      return 1;
    }
    return 0;
  }
  if (out.empty()) {
    std::cerr << "imagegen: --out DIR is required\n";
    return 2;
  }
  if (std::string e = imagegen::BuildImage(sources, profile, out); !e.empty()) {
    std::cerr << "imagegen: " << e << "\n";
    return 1;
  }
  return 0;
}

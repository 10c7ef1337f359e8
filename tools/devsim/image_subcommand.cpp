/*
 * Puts together the "image" subcommand from callbacks that share one ImageOptions. The option
 * parsers fill it, configure checks it and settles the profile, and run draws the gallery and then
 * writes the tree, so configure has to come before run. The callbacks hold the options by
 * shared_ptr, which keeps them alive after ImageSubcommand has returned.
 */
#include "tools/devsim/image_subcommand.h"

#include <fstream>
#include <memory>
#include <ostream>

#include "tools/devsim/device_image.h"
#include "tools/imagegen/src/file_formats.h"
#include "tools/imagegen/src/gallery.h"
#include "tools/imagegen/src/image_builder.h"

namespace devsim {
namespace {

// An empty gallery or write means that output was not asked for, which is why the parsers refuse
// empty values. The profile has no option here; configure sets it.
struct ImageOptions {
  std::string gallery;
  std::string write;
  std::string profile;
};

// Draws and encodes the whole sheet in memory before opening the file, so a picture that fails to
// render leaves an existing file untouched. Returns the exit code, 0 or 1.
int WriteGallery(Session& session, const std::string& file) {
  std::vector<imagegen::NamedPicture> pictures;
  if (std::string e = imagegen::RenderAllPictures({imagegen::DefaultSourceDir()}, &pictures); !e.empty()) {
    session.Err() << "devsim image: " << e << "\n";
    return 1;
  }
  imagegen::Fonts fonts;
  const imagegen::Canvas sheet = imagegen::ComposeGallery(pictures, fonts);
  const imagegen::Bytes png = imagegen::EncodePng(sheet, false);
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!f) {
    session.Err() << "devsim image: cannot write " << file << "\n";
    return 1;
  }
  session.Out() << "gallery " << file << " " << sheet.Width() << "x" << sheet.Height() << ", " << pictures.size()
                << " pictures\n";
  return 0;
}

}  // namespace

Subcommand ImageSubcommand(DeviceSettings&) {
  auto options = std::make_shared<ImageOptions>();
  Subcommand sub;
  sub.name = "image";
  sub.summary =
      "The default device image (configuration, tables, sounds, pictures, registry seed) that devsim installs "
      "into every new device root: --gallery draws every picture at its size with its name, --write copies the "
      "generated tree of the --image profile.";
  sub.options = {
      {"--gallery", "FILE.png", "write a contact sheet of every picture of the image",
       [options](const std::string& v, std::string& e) {
         if (v.empty()) {
           e = "needs a file name";
           return false;
         }
         options->gallery = v;
         return true;
       }},
      {"--write", "DIR", "write the image (fs/, card/, registry_seed.reg) into DIR",
       [options](const std::string& v, std::string& e) {
         if (v.empty()) {
           e = "needs a folder";
           return false;
         }
         options->write = v;
         return true;
       }},
  };
  sub.configure = [options](DeviceSettings& settings) -> std::string {
    if (options->gallery.empty() && options->write.empty())
      return "nothing to do: give --gallery FILE.png or --write DIR";
    // The subcommand needs no device image of its own.
    options->profile = settings.image == kImageNone ? "configured" : settings.image;
    // Must follow the line above, which still reads the user's choice from settings.image; a
    // choice of no image becomes "configured" there, so that --write has a profile to build.
    settings.image = kImageNone;
    return {};
  };
  sub.run = [options](Session& session) -> int {
    // Both outputs may be asked for in one call; a failed gallery ends the run before the tree is
    // written.
    if (!options->gallery.empty() && WriteGallery(session, options->gallery) != 0) return 1;
    if (!options->write.empty()) {
      if (std::string e = imagegen::BuildImage({imagegen::DefaultSourceDir()}, options->profile, options->write);
          !e.empty()) {
        session.Err() << "devsim image: " << e << "\n";
        return 1;
      }
      session.Out() << "image " << options->profile << " written to " << options->write << "\n";
    }
    return 0;
  };
  return sub;
}

}  // namespace devsim

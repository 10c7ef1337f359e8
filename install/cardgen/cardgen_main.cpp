// cardgen --image DIR --out DIR [--version TEXT]: the install card from a generated image
// (DIR holds the image's "fs" folder).
#include <cstdio>
#include <string>

#include "install/cardgen/card_builder.h"

int main(int argc, char** argv) {
  cardgen::CardOptions o;
  std::string image;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--image") {
      image = argv[i + 1];
    } else if (a == "--out") {
      o.out = argv[i + 1];
    } else if (a == "--version") {
      o.version = argv[i + 1];
    } else {
      image.clear();
      break;
    }
  }
  if (image.empty() || o.out.empty() || argc % 2 == 0) {
    std::fprintf(stderr, "usage: cardgen --image DIR --out DIR [--version TEXT]\n");
    return 2;
  }
  o.imageFs = std::filesystem::path(image) / "fs";
  const std::string error = cardgen::BuildCard(o);
  if (!error.empty()) {
    std::fprintf(stderr, "cardgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

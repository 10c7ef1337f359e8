// The program's bitmap resources: identifier, size and the shape drawn by the artwork
// generator; the files live in the folder "\ShellDisk\Shell\Tunedeck".
#include "media/tunedeck/app/artwork_table.h"

#include <iterator>
#include <string>
#include <vector>

namespace tunedeck {
namespace {

// Picture button A (235-237) stands left of the title, four columns in from the screen's edge:
// it ends two columns before the title (x 4-10 before 13, x 4-14 before 17), the gap the title
// keeps from the time.
constexpr ArtworkEntry kBaseEntries[] = {
    {190, 320, 240, ArtKind::kPlayBg, Glyph::kNone, 'n'},  {154, 320, 240, ArtKind::kListBg, Glyph::kNone, 'n'},
    {180, 65, 60, ArtKind::kButton, Glyph::kPlay, 'n'},    {181, 65, 60, ArtKind::kButton, Glyph::kPlay, 'p'},
    {183, 65, 60, ArtKind::kButton, Glyph::kPause, 'n'},   {184, 65, 60, ArtKind::kButton, Glyph::kPause, 'p'},
    {182, 65, 60, ArtKind::kButton, Glyph::kPlay, 'd'},    {205, 65, 60, ArtKind::kButton, Glyph::kNext, 'n'},
    {206, 65, 60, ArtKind::kButton, Glyph::kNext, 'p'},    {207, 65, 60, ArtKind::kButton, Glyph::kNext, 'd'},
    {200, 65, 60, ArtKind::kButton, Glyph::kPrev, 'n'},    {201, 65, 60, ArtKind::kButton, Glyph::kPrev, 'p'},
    {202, 65, 60, ArtKind::kButton, Glyph::kPrev, 'd'},    {310, 65, 60, ArtKind::kButton, Glyph::kStop, 'n'},
    {311, 65, 60, ArtKind::kButton, Glyph::kStop, 'p'},    {312, 65, 60, ArtKind::kButton, Glyph::kStop, 'd'},
    {288, 48, 32, ArtKind::kButton, Glyph::kBack, 'n'},    {287, 48, 32, ArtKind::kButton, Glyph::kBack, 'p'},
    {250, 30, 22, ArtKind::kToggle, Glyph::kRandom, 'n'},  {251, 30, 22, ArtKind::kToggle, Glyph::kRandom, 'p'},
    {256, 30, 22, ArtKind::kToggle, Glyph::kRepeat, 'n'},  {255, 30, 22, ArtKind::kToggle, Glyph::kRepeat, 'p'},
    {235, 7, 22, ArtKind::kPicture, Glyph::kNote, 'n'},    {236, 7, 22, ArtKind::kPicture, Glyph::kNote, 'p'},
    {237, 7, 22, ArtKind::kPicture, Glyph::kNote, 'd'},    {284, 48, 32, ArtKind::kPicture, Glyph::kDisc, 'n'},
    {285, 48, 32, ArtKind::kPicture, Glyph::kDisc, 'p'},   {286, 48, 32, ArtKind::kPicture, Glyph::kDisc, 'd'},
    {225, 48, 30, ArtKind::kButton, Glyph::kClose, 'n'},   {226, 48, 30, ArtKind::kButton, Glyph::kClose, 'p'},
    {227, 65, 60, ArtKind::kTab, Glyph::kPlaylist, 'n'},   {228, 65, 60, ArtKind::kTab, Glyph::kPlaylist, 'p'},
    {229, 65, 60, ArtKind::kTab, Glyph::kSongs, 'n'},      {230, 65, 60, ArtKind::kTab, Glyph::kSongs, 'p'},
    {231, 65, 60, ArtKind::kTab, Glyph::kAlbums, 'n'},     {232, 65, 60, ArtKind::kTab, Glyph::kAlbums, 'p'},
    {233, 65, 60, ArtKind::kTab, Glyph::kAuthors, 'n'},    {234, 65, 60, ArtKind::kTab, Glyph::kAuthors, 'p'},
    {313, 220, 35, ArtKind::kRow, Glyph::kNone, 'e'},      {314, 220, 35, ArtKind::kRow, Glyph::kNone, 'o'},
    {316, 35, 35, ArtKind::kIcon, Glyph::kPlay, 'n'},      {317, 35, 35, ArtKind::kIcon, Glyph::kPause, 'n'},
    {2190, 480, 272, ArtKind::kPlayBg, Glyph::kNone, 'n'}, {2154, 480, 272, ArtKind::kListBg, Glyph::kNone, 'n'},
    {2180, 77, 68, ArtKind::kButton, Glyph::kPlay, 'n'},   {2181, 77, 68, ArtKind::kButton, Glyph::kPlay, 'p'},
    {2183, 77, 68, ArtKind::kButton, Glyph::kPause, 'n'},  {2184, 77, 68, ArtKind::kButton, Glyph::kPause, 'p'},
    {2182, 77, 68, ArtKind::kButton, Glyph::kPlay, 'd'},   {2205, 77, 68, ArtKind::kButton, Glyph::kNext, 'n'},
    {2206, 77, 68, ArtKind::kButton, Glyph::kNext, 'p'},   {2207, 77, 68, ArtKind::kButton, Glyph::kNext, 'd'},
    {2200, 77, 68, ArtKind::kButton, Glyph::kPrev, 'n'},   {2201, 77, 68, ArtKind::kButton, Glyph::kPrev, 'p'},
    {2202, 77, 68, ArtKind::kButton, Glyph::kPrev, 'd'},   {2310, 77, 68, ArtKind::kButton, Glyph::kStop, 'n'},
    {2311, 77, 68, ArtKind::kButton, Glyph::kStop, 'p'},   {2312, 77, 68, ArtKind::kButton, Glyph::kStop, 'd'},
    {2288, 64, 34, ArtKind::kButton, Glyph::kBack, 'n'},   {2287, 64, 34, ArtKind::kButton, Glyph::kBack, 'p'},
    {2250, 36, 28, ArtKind::kToggle, Glyph::kRandom, 'n'}, {2251, 36, 28, ArtKind::kToggle, Glyph::kRandom, 'p'},
    {2256, 36, 28, ArtKind::kToggle, Glyph::kRepeat, 'n'}, {2255, 36, 28, ArtKind::kToggle, Glyph::kRepeat, 'p'},
    {2235, 11, 26, ArtKind::kPicture, Glyph::kNote, 'n'},  {2236, 11, 26, ArtKind::kPicture, Glyph::kNote, 'p'},
    {2237, 11, 26, ArtKind::kPicture, Glyph::kNote, 'd'},  {2284, 64, 34, ArtKind::kPicture, Glyph::kDisc, 'n'},
    {2285, 64, 34, ArtKind::kPicture, Glyph::kDisc, 'p'},  {2286, 64, 34, ArtKind::kPicture, Glyph::kDisc, 'd'},
    {2225, 47, 32, ArtKind::kButton, Glyph::kClose, 'n'},  {2226, 47, 32, ArtKind::kButton, Glyph::kClose, 'p'},
    {2227, 77, 68, ArtKind::kTab, Glyph::kPlaylist, 'n'},  {2228, 77, 68, ArtKind::kTab, Glyph::kPlaylist, 'p'},
    {2229, 77, 68, ArtKind::kTab, Glyph::kSongs, 'n'},     {2230, 77, 68, ArtKind::kTab, Glyph::kSongs, 'p'},
    {2231, 77, 68, ArtKind::kTab, Glyph::kAlbums, 'n'},    {2232, 77, 68, ArtKind::kTab, Glyph::kAlbums, 'p'},
    {2233, 77, 68, ArtKind::kTab, Glyph::kAuthors, 'n'},   {2234, 77, 68, ArtKind::kTab, Glyph::kAuthors, 'p'},
    {2313, 355, 40, ArtKind::kRow, Glyph::kNone, 'e'},     {2314, 355, 40, ArtKind::kRow, Glyph::kNone, 'o'},
    {2316, 48, 40, ArtKind::kIcon, Glyph::kPlay, 'n'},     {2317, 48, 40, ArtKind::kIcon, Glyph::kPause, 'n'},
    {238, 166, 20, ArtKind::kTrack, Glyph::kNone, 'n'},    {2238, 281, 31, ArtKind::kTrack, Glyph::kNone, 'n'},
    {2282, 20, 20, ArtKind::kThumb, Glyph::kNone, 'n'},    {2283, 20, 20, ArtKind::kThumb, Glyph::kNone, 'p'},
    {2187, 24, 31, ArtKind::kThumb, Glyph::kNone, 'n'},    {2188, 24, 31, ArtKind::kThumb, Glyph::kNone, 'p'},
    {318, 20, 20, ArtKind::kThumb, Glyph::kNone, 'n'},     {319, 20, 20, ArtKind::kThumb, Glyph::kNone, 'p'},
    {2318, 24, 20, ArtKind::kThumb, Glyph::kNone, 'n'},    {2319, 24, 20, ArtKind::kThumb, Glyph::kNone, 'p'},
};

// The 480x272 pictures that the device variant (HW_Sku 1, Project_Define 5) has in its own look,
// at identifier + 1000: the play view's nine skin buttons and the browser's buttons, rows and icons.
bool HasDeviceVariant(uint32_t id) {
  // Both ends belong to the range. A range may span identifiers that the table does not use, such
  // as 2203 and 2204, because only identifiers of table entries are tested.
  const auto in = [id](uint32_t first, uint32_t last) { return id >= first && id <= last; };
  // The backgrounds 2190 and 2154, the track 2238 and the thumbs are not listed, so they get no
  // entry at + 1000 and users of the device variant have to take the 2xxx picture for them. A new
  // 480x272 picture with its own look must be added here as well as to the table.
  return in(2180, 2184) || in(2200, 2207) || in(2310, 2312) || in(2287, 2288) || in(2250, 2251) || in(2255, 2256) ||
         in(2235, 2237) || in(2284, 2286) || in(2225, 2234) || in(2313, 2314) || in(2316, 2317);
}

// Builds the full list: the table first, in its own order, then the device variant's copies. The
// loop walks the constant table and not the growing vector, so push_back cannot upset it and a
// copy is not copied again.
std::vector<ArtworkEntry> AllEntries() {
  std::vector<ArtworkEntry> all(std::begin(kBaseEntries), std::end(kBaseEntries));
  for (const ArtworkEntry& e : kBaseEntries) {
    if (!HasDeviceVariant(e.id)) continue;
    // The copy keeps size, kind, glyph and state letter: 2181, the pressed play button, becomes
    // 3181, still 77x68 and 'p'. Only the colours differ, since Draw looks at deviceVariant.
    ArtworkEntry v = e;
    // The music browser counts on this distance: it takes 3154 instead of 2154 as the base from
    // which it works out its picture identifiers.
    v.id += 1000;
    v.deviceVariant = true;
    all.push_back(v);
  }
  return all;
}

// Keeps the path strings next to the resource entries made from them, so that both live equally
// long inside the one static object in BitmapResources.
struct ResourceList {
  std::vector<std::u16string> paths;
  std::vector<ce::BitmapResource> bitmaps;
};

// Works in two passes. The bitmaps are made only when paths has its final size, because a later
// push_back could move the strings to new memory. Returning the list leaves the string objects in
// place, as moving a vector hands over its buffer.
ResourceList MakeResources() {
  ResourceList list;
  for (const ArtworkEntry& e : ArtworkEntries()) {
    const std::string id = std::to_string(e.id);
    // Widens the decimal digits one by one to char16_t, which works because they are plain ASCII.
    // Identifier 2181 gives a path ending in "\2181.bmp", the name under which WriteArtwork stores
    // that picture; the two places must stay in step.
    list.paths.push_back(u"\\ShellDisk\\Shell\\Tunedeck\\" + std::u16string(id.begin(), id.end()) + u".bmp");
  }
  // Pairs identifier and path by index. This holds because ArtworkEntries returns the same list in
  // the same order on each call.
  for (size_t i = 0; i < list.paths.size(); ++i) list.bitmaps.push_back({ArtworkEntries()[i].id, list.paths[i]});
  return list;
}

}  // namespace

// The list is built on the first call and kept until the program ends, so the span stays valid for
// callers that store it. Building it inside the function also frees it from the order in which
// other static objects are set up.
const std::span<const ArtworkEntry> ArtworkEntries() {
  static const std::vector<ArtworkEntry> kEntries = AllEntries();
  return kEntries;
}

// Built once on first use like the list above. MakeResources calls ArtworkEntries itself, so it
// does not matter which of the two functions a program calls first. The returned span points into
// the static object and must not outlast the program's static data.
const std::span<const ce::BitmapResource> BitmapResources() {
  static const ResourceList kResources = MakeResources();
  return kResources.bitmaps;
}

}  // namespace tunedeck

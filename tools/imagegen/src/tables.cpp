/*
 * Turns the parsed string list and a line-based layout description into XML tables, UTF-16 player
 * text and packed picture sheets. The string functions pick one table's entries and let TextFor
 * choose the text for a language. BuildGuiResources walks the description once, writing layout XML
 * as it goes and collecting drawn items by pixel size; the sheets and the image table are made
 * after that walk, once the limits hold. A line can refer only to fonts, buttons and image items
 * from earlier lines, so the order of the description matters. The first problem ends the build
 * with no result.
 */
#include "tools/imagegen/src/tables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "tools/imagegen/src/manifest.h"

namespace imagegen {

// Works byte by byte in a single pass, so UTF-8 sequences go through unchanged and the ampersands
// it adds are not escaped again: a<b&c becomes a&lt;b&amp;c. The apostrophe stays as it is, which
// is enough because attributes here are written in double quotes.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

namespace {

constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// Writes one element per tag, in the order of the tag list. A tag for which TextFor has nothing
// gets no element at all, so an @exact entry ends up with fewer children than the others.
std::string Translations(const StringEntry& e, const std::vector<std::string>& tags) {
  std::string out;
  for (const std::string& tag : tags) {
    if (auto t = TextFor(e, tag)) out += "<" + tag + ">" + XmlEscape(*t) + "</" + tag + ">";
  }
  return out;
}

void AppendUtf16(Bytes& out, const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = b;
    // The lead byte tells how many continuation bytes follow: 110xxxxx one, 1110xxxx two, the
    // remaining case three.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : 3;
    // The mask drops the length bits of the lead byte. For E2 82 AC, extra is 2 and E2 & 0F gives
    // 2; the loop then makes 0x82 and finally 0x20AC.
    if (extra > 0) cp = b & (0x3Fu >> extra);
    // The size test keeps a sequence cut off at the end of the text from reading past it.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    i += static_cast<size_t>(extra) + 1;
    // UTF-16 needs two units above U+FFFF. U+1F600 less 0x10000 is 0xF600, whose upper ten bits
    // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      PutLe16(out, static_cast<uint16_t>(0xD800 + (cp >> 10)));
      PutLe16(out, static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      PutLe16(out, static_cast<uint16_t>(cp));
    }
  }
}

}  // namespace

std::string ShellStringTableXml(const StringList& list) {
  std::string out = kXmlHead;
  out += "<StringTable>\r\n";
  for (const StringEntry* e : list.Of("shell")) {
    out += "<String name=\"" + XmlEscape(e->name) + "\">" + Translations(*e, ShellLanguageTags()) + "</String>\r\n";
  }
  out += "</StringTable>\r\n";
  return out;
}

std::optional<std::string> GuiStringTableXml(const StringList& list, std::string* error) {
  const auto entries = list.Of("gui");
  // Checked before any XML is built; exactly 256 texts still pass.
  if (entries.size() > kMaxGuiTexts) {
    if (error != nullptr)
      *error = "StringTable2.xml: " + std::to_string(entries.size()) + " texts, the library takes 256";
    return std::nullopt;
  }
  std::string out = kXmlHead;
  out += "<StringTable>\r\n";
  for (const StringEntry* e : entries) {
    out += "<Text name=\"" + XmlEscape(e->name) + "\">" + Translations(*e, AllLanguageTags()) + "</Text>\r\n";
  }
  out += "</StringTable>\r\n";
  return out;
}

Bytes PlayerLanguageFile(const StringList& list, const std::string& tag) {
  // U+FEFF in little-endian order, the byte-order mark that tells a reader how to take the units
  // after it.
  Bytes out{0xFF, 0xFE};
  for (const StringEntry* e : list.Of("player")) {
    auto text = TextFor(*e, tag);
    // Unlike the XML tables, this file keeps a line for every player entry, so an @exact entry
    // without this language falls back to English here. at() throws if ENG is missing, which
    // relies on the rule stated for StringEntry::texts.
    if (!text) text = e->texts.at("ENG");
    AppendUtf16(out, e->name + "\t" + *text + "\r\n");
  }
  return out;
}

namespace {

// One description line split into its element, its name and its key=value pairs. They stay in a
// vector because the layout XML repeats them in this order.
struct LayoutLine {
  std::string element;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in the order written
  // The first match wins. A missing key and an empty value both give an empty string, and the
  // callers treat the two alike.
  std::string Get(const std::string& key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return v;
    }
    return {};
  }
};

// A drawn item waiting for its place on the sheet of its size.
struct SheetItem {
  std::string id;
  Canvas pixels;
};

}  // namespace

std::optional<GuiResources> BuildGuiResources(const std::string& layoutText, const StringList& strings, Fonts& fonts,
                                              std::string* error) {
  // `why` may refer to *error itself, when a drawing error is passed on. The new message is put
  // together completely before it is assigned, so the old text is still there to be copied.
  auto fail = [&](int line, const std::string& why) -> std::optional<GuiResources> {
    if (error != nullptr) *error = "layout line " + std::to_string(line) + ": " + why;
    return std::nullopt;
  };
  static const std::set<std::string> kElements{"font", "static", "button", "listbox", "listview", "listitems"};
  GuiResources res;
  // The map sorts by width and then height, so the order of the sheets depends on the sizes and
  // not on where they first appear in the description.
  std::map<std::pair<int, int>, std::vector<SheetItem>> bySize;  // item size -> items, in order
  // Names seen so far, used for the duplicate and defined-before-use checks. Buttons are in
  // `templates` too; their own set exists because a list row must be a button.
  std::set<std::string> itemIds, fonts_, buttons, templates;
  // Callers check itemIds first: the set would swallow a repeated id, but res.items and the sheet
  // would hold it twice.
  auto addItem = [&](const std::string& id, Canvas pixels) {
    itemIds.insert(id);
    res.items.push_back(id);
    bySize[{pixels.Width(), pixels.Height()}].push_back({id, std::move(pixels)});
  };
  // A face shows no text (the programs write their captions); `look` and the line's glyph=,
  // icon= and family= say what it shows instead.
  auto face = [&](const std::string& label, int w, int h, const std::string& state, const LayoutLine& line,
                  const std::string& look, const std::string& mode, const std::string& rects) -> std::optional<Canvas> {
    // The face is described as a manifest asset, so RenderPicture draws it by the same keys as any
    // other picture.
    Asset a;
    a.kind = "png";
    a.path = label;
    a.keys = {{"size", std::to_string(w) + "x" + std::to_string(h)},
              {"states", state},
              {"family", line.Get("family").empty() ? "gui" : line.Get("family")},
              {"mode", mode},
              {"look", look}};
    for (const char* key : {"glyph", "icon"}) {
      if (!line.Get(key).empty()) a.keys[key] = line.Get(key);
    }
    if (!line.Get("label").empty()) a.keys["text"] = line.Get("label");
    if (!rects.empty()) a.keys["rects"] = rects;
    return RenderPicture(a, fonts, error);
  };

  std::string out = std::string(kXmlHead) + "<LayoutTable>\r\n";
  // Groups do not nest. A new group line closes the one before it, and the last one is closed
  // after the loop.
  bool groupOpen = false;
  std::istringstream in(layoutText);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string head;
    // Blank lines and # lines are skipped after they are counted, so the number in an error
    // matches the text as written.
    if (!(words >> head) || head[0] == '#') continue;
    LayoutLine l;
    l.element = head;
    words >> l.name;
    if (l.name.empty()) return fail(number, "a name is required");
    std::string token;
    // Tokens end at white space, so a value cannot contain a space. The split is at the first '=',
    // so a=b=c gives key a with value b=c.
    while (words >> token) {
      const size_t eq = token.find('=');
      if (eq == std::string::npos || eq == 0) return fail(number, "expected key=value, got \"" + token + "\"");
      l.attributes.emplace_back(token.substr(0, eq), token.substr(eq + 1));
    }
    if (head == "group") {
      if (groupOpen) out += "</Group>\r\n";
      out += "<Group name=\"" + XmlEscape(l.name) + "\">\r\n";
      groupOpen = true;
      continue;
    }
    if (head == "picture") {
      // A named item that no template uses directly (page backgrounds): size, mode, rects.
      int w = 0, h = 0;
      if (!ParseSize(l.Get("size"), &w, &h)) return fail(number, "picture needs size=WxH");
      // Pictures are handled before the group check, so they may stand outside a group, and they
      // add nothing to the layout XML. The mode is opaque unless the line names another.
      auto pixels =
          face(l.name, w, h, "", l, "background", l.Get("mode").empty() ? "opaque" : l.Get("mode"), l.Get("rects"));
      if (!pixels) return fail(number, error != nullptr ? *error : "cannot draw");
      if (itemIds.count(l.name) != 0) return fail(number, "item " + l.name + " defined twice");
      addItem(l.name, std::move(*pixels));
      continue;
    }
    if (kElements.count(head) == 0) return fail(number, "unknown element " + head);
    if (!groupOpen) return fail(number, "a template outside a group");
    // Fonts and templates share one set of names, so a button cannot take the name of a font.
    if (templates.count(l.name) != 0 || fonts_.count(l.name) != 0) return fail(number, l.name + " defined twice");
    if (const std::string f = l.Get("font"); !f.empty() && fonts_.count(f) == 0) {
      return fail(number, "font " + f + " is not defined before " + l.name);
    }
    if (const std::string t = l.Get("text"); !t.empty() && strings.Find("gui", t) == nullptr) {
      return fail(number, "text " + t + " is not in the gui string table");
    }
    if (const std::string row = l.Get("listitem"); !row.empty() && buttons.count(row) == 0) {
      return fail(number, "listitem " + row + " is not a button defined before " + l.name);
    }
    std::vector<std::pair<std::string, std::string>> attributes;
    // Holds the value of art=, which is used to choose the face and is not written to the layout.
    std::string faceKey;
    for (const auto& [k, v] : l.attributes) {
      if (k == "art") {
        faceKey = v;
      } else if (k == "glyph" || k == "icon" || k == "family" || k == "label") {
        continue;  // what the face shows, not a template attribute
      } else {
        attributes.emplace_back(k, v);
      }
    }
    // Fonts need no region and are not put in res.templates, so they do not count towards the
    // template limit.
    if (head == "font") {
      fonts_.insert(l.name);
    } else {
      templates.insert(l.name);
      res.templates.push_back(l.name);
      int x = 0, y = 0, w = 0, h = 0;
      // The width and height from rgn also become the size of any face drawn for this template.
      if (std::sscanf(l.Get("rgn").c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0) {
        return fail(number, l.name + " needs rgn=x,y,w,h");
      }
      // Buttons get a face without asking; another element gets one only with art=icon. An img= on
      // the line turns this off, and the items it names must then exist already.
      const bool wantsFace = head == "button" || faceKey == "icon";
      if (wantsFace && l.Get("img").empty()) {
        // Faces of their own (or shared under art=KEY), a disabled face per size.
        if (head == "listbox" || head == "listitems") return fail(number, "lists take no face");
        // Templates with the same art=KEY share items: the first one draws them and later ones
        // find the id present. A plain 80x30 button OK gets IMG_OK_N, IMG_OK_P and the disabled
        // face IMG_D_80X30.
        const std::string key = faceKey.empty() || faceKey == "icon" ? l.name : faceKey;
        const std::string normal = "IMG_" + key + "_N";
        if (itemIds.count(normal) == 0) {
          auto n = face(key, w, h, head == "button" ? "N" : "", l, head == "button" ? "button" : "symbol", "alpha", "");
          if (!n) return fail(number, *error);
          addItem(normal, std::move(*n));
          if (head == "button") {
            auto p = face(key, w, h, "P", l, "button", "alpha", "");
            if (!p) return fail(number, *error);
            addItem("IMG_" + key + "_P", std::move(*p));
          }
        }
        attributes.emplace_back("img", normal);
        if (head == "button") {
          // A face with a symbol keeps it, greyed; plain faces share one per size.
          const bool symbol = !l.Get("glyph").empty() || !l.Get("icon").empty() || !l.Get("label").empty();
          const std::string disabled =
              symbol ? "IMG_" + key + "_D" : "IMG_D_" + std::to_string(w) + "X" + std::to_string(h);
          if (itemIds.count(disabled) == 0) {
            // The shared disabled face is drawn from an empty line, so it does not depend on which
            // button of that size happens to come first.
            auto d = face("disabled", w, h, "D", symbol ? l : LayoutLine{}, "button", "alpha", "");
            if (!d) return fail(number, *error);
            addItem(disabled, std::move(*d));
          }
          attributes.emplace_back("img_down", "IMG_" + key + "_P");
          attributes.emplace_back("img_disable", disabled);
        }
      }
      // Runs after the generated names are added, so names written in the description and names
      // made here pass the same check.
      for (const char* imageKey : {"img", "img_down", "img_disable"}) {
        for (const auto& [k, v] : attributes) {
          if (k == imageKey && itemIds.count(v) == 0) return fail(number, "image item " + v + " is not defined");
        }
      }
      if (head == "button") buttons.insert(l.name);
    }
    out += "<" + head + " name=\"" + XmlEscape(l.name) + "\"";
    for (const auto& [k, v] : attributes) out += " " + k + "=\"" + XmlEscape(v) + "\"";
    out += "/>\r\n";
  }
  if (groupOpen) out += "</Group>\r\n";
  out += "</LayoutTable>\r\n";
  // The limits are checked once everything is collected, so the line number in these messages is
  // that of the last line read.
  if (res.templates.size() > kMaxGuiTemplates) return fail(number, "more than 256 templates");
  if (res.items.size() > kMaxGuiItems) {
    return fail(number, std::to_string(res.items.size()) + " image items, the library takes 256");
  }
  if (bySize.size() > kMaxGuiBitmaps) return fail(number, "more than 256 picture sheets");

  std::string table = std::string(kXmlHead) + "<ImageTable>\r\n";
  for (auto& [size, items] : bySize) {
    const auto [w, h] = size;
    // A sheet is kept to 2048 pixels wide where the item allows it; an item wider than that makes
    // the division 0 and still gets one column. Thirty items 100 wide give 2048 / 100 = 20 columns
    // and, rounded up, 2 rows.
    const int columns = std::max(1, std::min(static_cast<int>(items.size()), 2048 / w));
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    // Starts fully transparent, so cells left over in the last row stay empty.
    Canvas sheet(columns * w, rows * h, Rgba{0, 0, 0, 0});
    const std::string file = "gui_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    table += "<Bitmap src=\"" + file + "\" size=\"" + std::to_string(w) + "," + std::to_string(h) + "\">\r\n";
    for (size_t i = 0; i < items.size(); ++i) {
      // Cells fill row by row. With 20 columns of width 100, item 23 lands at x = 300 in the
      // second row.
      const int px = static_cast<int>(i) % columns * w, py = static_cast<int>(i) / columns * h;
      for (int yy = 0; yy < h; ++yy) {
        for (int xx = 0; xx < w; ++xx) sheet.Set(px + xx, py + yy, items[i].pixels.At(xx, yy));
      }
      table += "<Item id=\"" + XmlEscape(items[i].id) + "\" point=\"" + std::to_string(px) + "," + std::to_string(py) +
               "\"/>\r\n";
    }
    table += "</Bitmap>\r\n";
    // The name must equal the src written above, since that is how the image table refers to the
    // sheet.
    res.sheets.emplace_back(file, std::move(sheet));
  }
  table += "</ImageTable>\r\n";
  res.layoutXml = std::move(out);
  res.imageTableXml = std::move(table);
  return res;
}

}  // namespace imagegen

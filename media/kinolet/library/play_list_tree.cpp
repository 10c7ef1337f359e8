#include "media/kinolet/library/play_list_tree.h"

#include <string>

namespace kinolet {
namespace {

// Items of a version 0 file take no bytes: at most this many in the whole file.
constexpr int64_t kMaxEmptyItems = 65536;
// Larger damaged files are read up to their damage only: the search for the records after it
// tries every offset.
constexpr size_t kMaxSearchedBytes = 4u << 20;
// Records and items the search may walk over in all before it gives up (a long file damaged
// near its end would otherwise be walked once from every record).
constexpr uint64_t kMaxSearchSteps = uint64_t{1} << 22;
// A list record found after damage carries a name as a person gives one.
constexpr int32_t kMaxFoundNameUnits = 1024;
// Bytes of an item record after its name and path: size, time, type, format, five integers, a
// real, four shorts, an integer and a short.
constexpr size_t kItemFixedBytes = 8 + 8 + 4 + 4 + 5 * 4 + 8 + 4 * 2 + 4 + 2;
constexpr char16_t kRootName[] = u"MyList";

struct Span {
  size_t begin = 0;
  size_t end = 0;
};

struct ListRecord {
  bool hasHeader = false;  // false: a root made up for lists found after damage
  Span header;             // name to grouped flag
  std::vector<Span> items;
  std::vector<ListRecord> children;
};

uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Walks list records. A strict walker takes whatever the layout allows; a searching one takes
// only records the program writes: a name of printable characters and flags of 0 or 1.
class Walker {
 public:
  Walker(const std::vector<uint8_t>& data, int32_t version, int32_t maxDepth, bool searching)
      : data_(data), version_(version), maxDepth_(maxDepth), searching_(searching) {}

  // The record at `at` with its subtree; false at the first part that does not fit, with the
  // complete parts read so far in `out`.
  bool List(size_t& at, int32_t depth, ListRecord& out) {
    const size_t begin = at;
    if (++steps_ > kMaxSearchSteps && searching_) return false;
    uint8_t flag = 0;
    if (version_ >= 1) {
      if (!Name(at) || !Skip(at, 4 + 4) || !Byte(at, flag) || (searching_ && flag > 1)) return false;
    }
    if (!Byte(at, flag) || (searching_ && flag > 1)) return false;
    out.hasHeader = true;
    out.header = {begin, at};
    int32_t items = 0;
    if (!Int32(at, items) || items < 0) return false;
    if (version_ < 1) {
      emptyItems_ += items;
      if (emptyItems_ > kMaxEmptyItems) return false;
      out.items.assign(static_cast<size_t>(items), Span{at, at});
    } else {
      for (int32_t i = 0; i < items; ++i) {
        const size_t itemBegin = at;
        if ((++steps_ > kMaxSearchSteps && searching_) || !Item(at)) return false;
        out.items.push_back({itemBegin, at});
      }
    }
    int32_t children = 0;
    if (!Int32(at, children) || children < 0) return false;
    if (children > 0 && depth + 1 >= maxDepth_) return false;
    for (int32_t i = 0; i < children; ++i) {
      out.children.emplace_back();
      if (!List(at, depth + 1, out.children.back())) {
        if (!out.children.back().hasHeader) out.children.pop_back();
        return false;
      }
    }
    return true;
  }

 private:
  bool Skip(size_t& at, size_t n) {
    if (data_.size() - at < n) return false;
    at += n;
    return true;
  }
  bool Int32(size_t& at, int32_t& v) {
    if (data_.size() - at < 4) return false;
    v = static_cast<int32_t>(LoadLe32(data_.data() + at));
    at += 4;
    return true;
  }
  bool Byte(size_t& at, uint8_t& v) {
    if (at >= data_.size()) return false;
    v = data_[at++];
    return true;
  }
  bool String(size_t& at) {
    int32_t count = 0;
    if (!Int32(at, count)) return false;
    return count < 1 || Skip(at, static_cast<size_t>(count) * 2);
  }
  bool Name(size_t& at) {
    if (!searching_) return String(at);
    int32_t count = 0;
    if (!Int32(at, count) || count < 1 || count > kMaxFoundNameUnits) return false;
    const size_t begin = at;
    if (!Skip(at, static_cast<size_t>(count) * 2)) return false;
    for (size_t i = begin; i < at; i += 2) {
      if ((data_[i] | data_[i + 1] << 8) < 0x20) return false;
    }
    return true;
  }
  bool Item(size_t& at) {
    if (!String(at) || !String(at) || !Skip(at, kItemFixedBytes)) return false;
    return version_ < 3 || (String(at) && String(at) && String(at) && String(at));
  }

  const std::vector<uint8_t>& data_;
  const int32_t version_;
  const int32_t maxDepth_;
  const bool searching_;
  int64_t emptyItems_ = 0;
  uint64_t steps_ = 0;

 public:
  bool GaveUp() const { return steps_ > kMaxSearchSteps; }
};

// Whether the tree read from `start` with `version` is whole.
bool WholeWith(const std::vector<uint8_t>& data, size_t start, int32_t version, int32_t maxDepth) {
  Walker walker(data, version, maxDepth, false);
  size_t at = start;
  ListRecord root;
  return walker.List(at, 0, root) && at == data.size();
}

// Drops every part of the tree that does not end before `limit`.
void TrimTo(ListRecord& list, size_t limit) {
  std::erase_if(list.items, [limit](const Span& s) { return s.end > limit; });
  std::erase_if(list.children, [limit](const ListRecord& c) { return c.header.end > limit; });
  for (ListRecord& child : list.children) TrimTo(child, limit);
}

void Write(const std::vector<uint8_t>& data, const ListRecord& list, std::vector<uint8_t>& out) {
  if (list.hasHeader) {
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(list.header.begin),
               data.begin() + static_cast<std::ptrdiff_t>(list.header.end));
  } else {
    const std::u16string name = kRootName;
    PutLe32(out, static_cast<uint32_t>(name.size()));
    for (char16_t c : name) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    PutLe32(out, 0);   // id
    PutLe32(out, 0);   // sort mode
    out.push_back(1);  // ascending
    out.push_back(0);  // grouped
  }
  PutLe32(out, static_cast<uint32_t>(list.items.size()));
  for (const Span& item : list.items) {
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(item.begin),
               data.begin() + static_cast<std::ptrdiff_t>(item.end));
  }
  PutLe32(out, static_cast<uint32_t>(list.children.size()));
  for (const ListRecord& child : list.children) Write(data, child, out);
}

}  // namespace

PlayListTree ReadPlayListTree(const std::vector<uint8_t>& data, size_t start, int32_t version, int32_t maxDepth) {
  PlayListTree tree;
  tree.version = version;
  Walker strict(data, version, maxDepth, false);
  size_t stop = start;
  ListRecord root;
  const bool rootRead = strict.List(stop, 0, root);
  if (rootRead && stop == data.size()) return tree;
  // A damaged version word: the version the whole tree fits.
  for (int32_t other : {3, 2, 1}) {
    if (other != version && WholeWith(data, start, other, maxDepth)) {
      tree.version = other;
      return tree;
    }
  }
  tree.whole = false;
  // The strict walk kept only the complete parts before the damage.
  // Version 0 records carry no names to find; a large file is read up to its damage.
  if (version >= 1 && data.size() <= kMaxSearchedBytes) {
    // The first offset from which whole list records follow one another up to the file's end.
    Walker searching(data, version, maxDepth, true);
    for (size_t from = start + 1; from < data.size() && !searching.GaveUp(); ++from) {
      std::vector<ListRecord> found;
      size_t at = from;
      bool good = true;
      while (good && at < data.size()) {
        found.emplace_back();
        good = searching.List(at, 0, found.back());
      }
      if (!good) continue;
      TrimTo(root, from);
      if (!root.hasHeader || root.header.end > from) root = ListRecord{};
      for (ListRecord& list : found) root.children.push_back(std::move(list));
      break;
    }
  }
  if (!root.hasHeader && root.children.empty()) return tree;  // nothing readable
  Write(data, root, tree.rebuilt);
  return tree;
}

}  // namespace kinolet

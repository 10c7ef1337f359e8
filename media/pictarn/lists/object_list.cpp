/*
 * Empties the list before freeing its array, deleting owned elements through CScanItem's virtual
 * destructor, so derived items are destroyed completely.
 */
#include "media/pictarn/lists/object_list.h"

namespace media {

CObjectList::CObjectList(int32_t capacity) : elements_(new CItemArray(capacity)) {}

CObjectList::~CObjectList() {
  RemoveAll();
  delete elements_;
}

void CObjectList::RemoveAll() {
  if (ownsElements == 1) {
    for (int32_t i = elements_->count() - 1; i >= 0; --i) delete item(i);
  }
  elements_->RemoveAll();
}

}  // namespace media

#include <Vek/GenericIfValue.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/Vek/registry/PlatformType.h"

namespace Vek {
namespace {

using List = GenericIf::List;

class ListType : public PlatformType {
 public:
  ListType()
      : PlatformType("Vek::GenericIf::List", nullptr,
                     {.isValue = true, .hasGenericIfSupport = true}, sizeof(List)) {}

  Ptr<GenericIf> genericIf(const void* list, bool isConst) const override {
    return make<GenericIf::List_>(list ? *static_cast<const List*>(list) : List(), isConst);
  }
};

String8 elementText(const Ptr<GenericIf>& element) {
  if (!element) {
    return "None";
  }
  return element->type() == List::_fwkType() ? "[...]" : element->strRep();
}

}  // namespace

VekType* List::_fwkType() { return platformType<ListType>(); }

[[maybe_unused]] static const VekType* const boundAtLoad = List::_fwkType();

Ptr<GenericIf> GenericIf::wrapList(List list) { return make<List_>(std::move(list)); }

const List& GenericIf::listIn(const GenericIf* wrapper) {
  const VekType* listType = List::_fwkType();
  const void* list = wrapper && wrapper->type_ == listType ? wrapper->contentAs(listType) : nullptr;
  if (!list) {
    throwTypeException("Vek::GenericIf::List_", listType->fullName().view(),
                       wrapper ? wrapper->type_->fullName().view() : "nothing");
  }
  return *static_cast<const List*>(list);
}

// Takes over the elements of each list that dies with this one, or a nest would recurse per level.
GenericIf::List_::~List_() {
  while (!list_.empty()) {
    const Ptr<GenericIf> element = std::move(list_.back());
    list_.pop_back();
    if (element && element->type() == type() && element->hasLastReference()) {
      if (auto* inner = dynamic_cast<List_*>(element.ptr())) {
        std::move(inner->list_.begin(), inner->list_.end(), std::back_inserter(list_));
      }
    }
  }
}

String8 GenericIf::List_::strRep() const {
  std::string text = "[";
  for (const Ptr<GenericIf>& element : list_) {
    text.append(&element == list_.data() ? "" : ", ").append(elementText(element).view());
  }
  return text.append("]");
}

}  // namespace Vek

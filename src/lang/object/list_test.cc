#include "lang/object/list.h"

#include <functional>

#include <gtest/gtest.h>

#include "lang/object/heap.h"
#include "lang/object/testing/table_source.h"

namespace kelvane::object {
namespace {

using testing::TableSource;

TEST(ListTest, LazyListAnswersSizeAndScalarsBeforeFillingItself) {
  Heap heap;
  TableSource src(heap);
  ListObj& l = *heap.NewLazyList(&src, TableSource::kList);
  EXPECT_EQ(l.size(), 2u);
  EXPECT_EQ(l.LazyHolds(Value::Int(7)), std::optional<bool>(true));
  EXPECT_EQ(l.LazyHolds(Value::Int(8)), std::optional<bool>(false));
  EXPECT_EQ(l.LazyHolds(heap.String("a")), std::nullopt) << "the source could not tell";
  EXPECT_TRUE(l.lazy());
  EXPECT_EQ(src.filledLists, 0);

  EXPECT_EQ(Value::Ref(&l).String(), R"([7 "a"])");
  EXPECT_FALSE(l.lazy());
  EXPECT_EQ(l.LazyHolds(Value::Int(7)), std::nullopt) << "a filled list is searched by its caller";
  EXPECT_EQ(src.filledLists, 1);
}

TEST(ListTest, EveryUseOfALazyListFillsItFirst) {
  Heap heap;
  TableSource src(heap);
  uint32_t gen;
  std::function<void(ListObj&)> uses[] = {
      [](ListObj& l) { EXPECT_EQ(l.elts().size(), 2u); },
      [](ListObj& l) { EXPECT_EQ(static_cast<const ListObj&>(l).elts()[0].AsInt(), 7); },
      [&](ListObj& l) { EXPECT_EQ(l.Pin(gen).size(), 2u); },
      [](ListObj& l) { l.Unshare(); EXPECT_EQ(l.size(), 2u); },
      [](ListObj& l) { l.elts().push_back(Value::Null()); EXPECT_EQ(l.size(), 3u); },
  };
  for (auto& use : uses) {
    ListObj* l = heap.NewLazyList(&src, TableSource::kList);
    use(*l);
    EXPECT_FALSE(l->lazy());
  }
  EXPECT_EQ(src.filledLists, 5);
}

TEST(ListTest, AListHandedOutByAMapStaysTheMapsAfterBothFill) {
  Heap heap;
  TableSource src(heap);
  MapObj& m = *heap.NewLazyMap(&src, TableSource::kMap);
  ListObj& l = m.GetString("l")->As<ListObj>();
  l.elts().push_back(Value::Int(8));  // fills the list, not the map
  EXPECT_TRUE(m.lazy());
  ASSERT_EQ(m.size(), 3u);
  const Value inMap = m.entries()[1].value;
  EXPECT_TRUE(Identical(inMap, Value::Ref(&l)));
  EXPECT_EQ(inMap.String(), R"([7 "a" 8])");
}

}  // namespace
}  // namespace kelvane::object

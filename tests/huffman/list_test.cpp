// Persistent lists.
#include "huffman/list.h"

#include <vector>

#include <gtest/gtest.h>

using namespace huff;

namespace {

// Elements are ints; the list only holds their addresses.
const int a = 1, b = 3, c = 5, e = 2;

// Conses from the last element to the first, since listCons puts a new cell in front: for {&a, &b,
// &c} it adds c, then b, then a, so the list reads in the order written. Empty braces give
// listNil().
List listOf(std::initializer_list<const int*> elements) {
  std::vector<const int*> items(elements);
  List list = listNil();
  for (auto it = items.rbegin(); it != items.rend(); ++it) list = listCons(*it, list);
  return list;
}

// Gathers addresses rather than values, so a comparison with ptrs() checks that the list holds the
// very same objects, not merely equal ints.
std::vector<const void*> elementsOf(List list) {
  std::vector<const void*> out;
  for (; !listIsEmpty(list); list = listTail(list)) out.push_back(listHead(list));
  return out;
}

// Gathers the addresses of the cells themselves. Two lists can hold the same elements in shared or
// in copied cells, and only this tells them apart.
std::vector<List> cellsOf(List list) {
  std::vector<List> out;
  for (; list != nullptr; list = list->tail) out.push_back(list);
  return out;
}

// Converts to const void* so that the result has the type elementsOf returns and EXPECT_EQ can
// compare the two.
std::vector<const void*> ptrs(std::initializer_list<const int*> elements) {
  return std::vector<const void*>(elements.begin(), elements.end());  // not braces: those would take the two iterators as elements
}

// Shared by the tests below, so a test that checks the count sets it to 0 before its insertion.
int compareCalls = 0;
// Answers 1 when the fresh element belongs in front of the existing one. With <= rather than <, a
// fresh element also goes in front of its equals.
int notGreater(const void* fresh, const void* existing) {
  ++compareCalls;
  return *static_cast<const int*>(fresh) <= *static_cast<const int*>(existing) ? 1 : 0;
}

TEST(ListTest, EmptyList) {
  const List empty = listNil();
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(listIsEmpty(empty), 1);
  EXPECT_EQ(listTail(empty), nullptr);
  EXPECT_EQ(listLength(empty), 0);
  EXPECT_EQ(listReverse(empty), nullptr);
  EXPECT_EQ(listAllButLast(empty), nullptr);
  // Static, so the lambda can use it without a capture. It keeps its value if the test runs again
  // in the same process, hence the reset.
  static int visits = 0;
  visits = 0;
  listForEach(empty, [](const void*) { ++visits; });
  EXPECT_EQ(visits, 0);
}

TEST(ListTest, ConsLinksItsTail) {
  List tail = listOf({&b, &c});
  List list = listCons(&a, tail);
  EXPECT_EQ(listIsEmpty(list), 0);
  EXPECT_EQ(listHead(list), &a);
  EXPECT_EQ(listTail(list), tail);
  EXPECT_EQ(listLength(list), 3);
  EXPECT_EQ(listLast(list), &c);
}

TEST(ListTest, OneElementList) {
  List one = listOf({&a});
  EXPECT_EQ(listAllButLast(one), nullptr);
  EXPECT_EQ(listLast(one), &a);
  EXPECT_EQ(listLength(one), 1);
  List reversed = listReverse(one);
  EXPECT_EQ(elementsOf(reversed), ptrs({&a}));
}

TEST(ListTest, AllButLastCopiesTheFront) {
  List list = listOf({&a, &b, &c});
  List front = listAllButLast(list);
  EXPECT_EQ(elementsOf(front), ptrs({&a, &b}));
  // Compares every new cell with every old one. Sharing even b's cell would be wrong, because its
  // tail still leads to c.
  for (List cell : cellsOf(front))
    for (List old : cellsOf(list)) EXPECT_NE(cell, old);
  EXPECT_EQ(elementsOf(list), ptrs({&a, &b, &c}));
}

TEST(ListTest, ReverseLeavesItsInputAlone) {
  List list = listOf({&a, &b, &c});
  // Taken before the call, so that cells relinked in place would show up afterwards.
  const std::vector<List> before = cellsOf(list);
  List reversed = listReverse(list);
  EXPECT_EQ(elementsOf(reversed), ptrs({&c, &b, &a}));
  EXPECT_EQ(cellsOf(list), before);
  EXPECT_EQ(elementsOf(list), ptrs({&a, &b, &c}));
}

TEST(ListTest, ReverseOfALongList) {
  // All the values are 0; the test tells them apart by address alone.
  static int values[256];
  List list = listNil();
  for (int i = 255; i >= 0; --i) list = listCons(&values[i], list);
  List reversed = listReverse(list);
  // Stops the test on a wrong length, as a longer list would take i below 0 in the loop.
  ASSERT_EQ(listLength(reversed), 256);
  int i = 255;
  for (List at = reversed; at != nullptr; at = listTail(at), --i) EXPECT_EQ(listHead(at), &values[i]);
}

TEST(ListTest, AppendCopiesEveryCell) {
  EXPECT_EQ(elementsOf(listAppend(listNil(), &e)), ptrs({&e}));
  List list = listOf({&a, &b, &c});
  List appended = listAppend(list, &e);
  EXPECT_EQ(elementsOf(appended), ptrs({&a, &b, &c, &e}));
  // No cell can be shared: c's would need a new tail, and so would each cell in front of it.
  for (List cell : cellsOf(appended))
    for (List old : cellsOf(list)) EXPECT_NE(cell, old);
  EXPECT_EQ(elementsOf(list), ptrs({&a, &b, &c}));
}

TEST(ListTest, ForEachVisitsFrontToBack) {
  static std::vector<const void*> seen;
  seen.clear();
  listForEach(listOf({&a, &b, &c}), [](const void* element) { seen.push_back(element); });
  EXPECT_EQ(seen, ptrs({&a, &b, &c}));
}

TEST(ListInsertOrderedTest, IntoEmptyListDoesNotCompare) {
  compareCalls = 0;
  List list = listInsertOrdered(&e, listNil(), notGreater);
  EXPECT_EQ(compareCalls, 0);
  EXPECT_EQ(elementsOf(list), ptrs({&e}));
}

TEST(ListInsertOrderedTest, CopiesTheFrontAndSharesTheRest) {
  List list = listOf({&a, &b, &c});
  const std::vector<List> before = cellsOf(list);
  compareCalls = 0;
  List result = listInsertOrdered(&e, list, notGreater);  // first true at b
  // 2 <= 1 fails and 2 <= 3 holds, so the search ends at b and c is not compared.
  EXPECT_EQ(compareCalls, 2);
  EXPECT_EQ(elementsOf(result), ptrs({&a, &e, &b, &c}));
  const std::vector<List> cells = cellsOf(result);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_NE(cells[0], before[0]);  // a: a new cell
  EXPECT_EQ(cells[2], before[1]);  // b and c: the very cells of the input
  EXPECT_EQ(cells[3], before[2]);
  EXPECT_EQ(cellsOf(list), before);
  EXPECT_EQ(elementsOf(list), ptrs({&a, &b, &c}));
}

TEST(ListInsertOrderedTest, AtTheFrontSharesTheWholeList) {
  static const int zero = 0;
  List list = listOf({&a, &b, &c});
  compareCalls = 0;
  // 0 <= 1 holds at once, so there is nothing to copy and the new cell links straight to the old
  // list.
  List result = listInsertOrdered(&zero, list, notGreater);
  EXPECT_EQ(compareCalls, 1);
  EXPECT_EQ(listHead(result), &zero);
  EXPECT_EQ(listTail(result), list);
}

TEST(ListInsertOrderedTest, AtTheEndEveryCellIsNew) {
  static const int big = 9;
  List list = listOf({&a, &b, &c});
  compareCalls = 0;
  List result = listInsertOrdered(&big, list, notGreater);
  // 9 is greater than 1, 3 and 5, so every element is compared and the new cell follows a copy of
  // c.
  EXPECT_EQ(compareCalls, 3);
  EXPECT_EQ(elementsOf(result), ptrs({&a, &b, &c, &big}));
  for (List cell : cellsOf(result))
    for (List old : cellsOf(list)) EXPECT_NE(cell, old);
}

TEST(ListInsertOrderedTest, EqualKeyGoesInFrontOfItsEquals) {
  // Equal to b in value but at another address, so the result shows which of the two comes first.
  static const int b2 = 3;
  List list = listOf({&a, &b, &c});
  List result = listInsertOrdered(&b2, list, notGreater);
  EXPECT_EQ(elementsOf(result), ptrs({&a, &b2, &b, &c}));
}

}  // namespace

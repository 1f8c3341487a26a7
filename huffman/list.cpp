// Persistent singly linked lists.
//
// Every walk is a loop, so no list, however long, can exhaust the stack; the
// operations that make a new list copy the cells in front of the change in
// order and share the rest.
#include "huffman/list.h"

#include <new>

#include "huffman/arena.h"

namespace huff {

List listNil() { return nullptr; }

// Kept out of line for the same reason as binTreeMake (see bintree.cpp).
[[gnu::noinline]] List listCons(const void* element, List tail) {
  void* block = huff::NodeArena::allocate(sizeof(ListCell));
  if (block == nullptr) return listNil();
  return new (block) ListCell{element, tail};
}

// Callers must not ask the empty list for an element; should one do so, it gets null.
const void* listHead(List list) { return list == nullptr ? nullptr : list->head; }

List listTail(List list) { return list == nullptr ? nullptr : list->tail; }

int listIsEmpty(List list) { return list == nullptr ? 1 : 0; }

int listLength(List list) {
  int length = 0;
  for (; list != nullptr; list = list->tail) ++length;
  return length;
}

// New cells for the first count elements of list, in order, followed by rest.
static List copyFront(List list, int count, List rest) {
  List front = rest;
  ListCell* last = nullptr;
  for (int k = 0; k < count && list != nullptr; ++k, list = list->tail) {
    // Cells are made here and not yet shared, so linking them is still allowed.
    auto* cell = const_cast<ListCell*>(listCons(list->head, rest));
    if (last == nullptr) {
      front = cell;
    } else {
      last->tail = cell;
    }
    last = cell;
  }
  return front;
}

List listAllButLast(List list) {
  if (list == nullptr || list->tail == nullptr) return nullptr;
  return copyFront(list, listLength(list) - 1, nullptr);
}

const void* listLast(List list) {
  if (list == nullptr) return nullptr;
  while (list->tail != nullptr) list = list->tail;
  return list->head;
}

List listReverse(List list) {
  List reversed = nullptr;
  for (; list != nullptr; list = list->tail) reversed = listCons(list->head, reversed);
  return reversed;
}

List listAppend(List list, const void* element) {
  return copyFront(list, listLength(list), listCons(element, nullptr));
}

List listInsertOrdered(const void* element, List list, ListCompare compare) {
  int before = 0;
  List at = list;
  while (at != nullptr && !(compare != nullptr && compare(element, at->head) != 0)) {
    at = at->tail;
    ++before;
  }
  return copyFront(list, before, listCons(element, at));
}

void listForEach(List list, ListVisit visit) {
  for (; list != nullptr; list = list->tail) {
    if (visit != nullptr) visit(list->head);
  }
}

}  // namespace huff

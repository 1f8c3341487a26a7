// Persistent singly linked lists.
//
// Every walk is recursive, one level per cell; the lists of this
// system hold at most 256 elements.
#include "huffman/list.h"

#include <new>

#include "huffman/memory.h"

List listNil() { return nullptr; }

// Kept out of line for the same reason as binTreeMake (see bintree.cpp).
[[gnu::noinline]] List listCons(const void* element, List tail) {
  ListCell* cell = new (std::nothrow) ListCell{element, tail};
  if (cell == nullptr) huffmanOutOfMemory();
  return cell;
}

// Callers must not ask the empty list for an element; should one do so, it gets null.
const void* listHead(List list) { return list == nullptr ? nullptr : list->head; }

List listTail(List list) { return list == nullptr ? nullptr : list->tail; }

int listIsEmpty(List list) { return list == nullptr ? 1 : 0; }

int listLength(List list) { return list == nullptr ? 0 : 1 + listLength(list->tail); }

List listAllButLast(List list) {
  if (list == nullptr || list->tail == nullptr) return nullptr;
  return listCons(list->head, listAllButLast(list->tail));
}

const void* listLast(List list) {
  if (list == nullptr) return nullptr;
  if (list->tail == nullptr) return list->head;
  return listLast(list->tail);
}

List listReverse(List list) {
  if (list == nullptr) return nullptr;
  return listCons(listLast(list), listReverse(listAllButLast(list)));
}

List listAppend(List list, const void* element) {
  if (list == nullptr) return listCons(element, nullptr);
  return listCons(list->head, listAppend(list->tail, element));
}

List listInsertOrdered(const void* element, List list, ListCompare compare) {
  if (list == nullptr) return listCons(element, list);
  if (compare != nullptr && compare(element, list->head) != 0) return listCons(element, list);
  return listCons(list->head, listInsertOrdered(element, list->tail, compare));
}

void listForEach(List list, ListVisit visit) {
  if (list == nullptr) return;
  if (visit != nullptr) visit(list->head);
  listForEach(list->tail, visit);
}

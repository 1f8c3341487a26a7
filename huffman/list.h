// Singly linked lists of untyped element pointers, built of cells that never
// change once made.  Operations that yield a different list make new cells in
// front of the change and share the rest; no list given to an operation is
// altered, and cells are freed only with the arena that holds them (arena.h).
#pragma once

namespace huff {

struct ListCell;
using List = const ListCell*;  // null is the empty list

struct ListCell {
  const void* head;
  List tail;
};

// The element being inserted first, an element of the list second.
using ListCompare = int (*)(const void* newElement, const void* existing);
using ListVisit = void (*)(const void* element);

List listNil();
// A new cell in the current arena; the empty list when memory runs out (arena.h).
List listCons(const void* element, List tail);
const void* listHead(List list);  // list must not be empty (it would give null)
List listTail(List list);
int listIsEmpty(List list);
int listLength(List list);
List listAllButLast(List list);
const void* listLast(List list);  // list must not be empty (it would give null)
List listReverse(List list);
List listAppend(List list, const void* element);
// In front of the first element for which compare(element, existing) is
// non-zero, else at the end: the cells in front are copied, the rest shared.
List listInsertOrdered(const void* element, List list, ListCompare compare);
void listForEach(List list, ListVisit visit);

}  // namespace huff

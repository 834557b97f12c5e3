// Record lists: an ordered sequence of records with a cursor that rests on
// one element or stands before the first. Deleting the current element makes
// the one before it current, so a reset-and-next walk that deletes still
// visits every other element once. Freed nodes are kept for reuse, so a list
// that shrinks and grows every frame does not go back to the allocator.
#pragma once

#include <cstdint>

template <typename T>
struct RecordList {
  struct Node {
    T record;
    Node* prev;
    Node* next;
  };
  Node* head = nullptr;
  Node* tail = nullptr;
  Node* current = nullptr;  // nullptr: before the first element
  Node* spare = nullptr;    // freed nodes, linked through next
  int64_t count = 0;
};

template <typename T>
int64_t list_size(const RecordList<T>& list) {
  return list.count;
}

template <typename T>
void list_reset(RecordList<T>& list) {
  list.current = nullptr;
}

// The next element, or nullptr with the cursor left where it was.
template <typename T>
T* list_next(RecordList<T>& list) {
  typename RecordList<T>::Node* next =
      list.current ? list.current->next : list.head;
  if (!next) return nullptr;
  list.current = next;
  return &next->record;
}

// A zero-filled record after the current one (at the front when the cursor
// stands before the first); it becomes current.
template <typename T>
T* list_add(RecordList<T>& list) {
  typename RecordList<T>::Node* node = list.spare;
  if (node) {
    list.spare = node->next;
  } else {
    node = new typename RecordList<T>::Node;
  }
  node->record = T{};
  node->prev = list.current;
  node->next = list.current ? list.current->next : list.head;
  if (node->prev) {
    node->prev->next = node;
  } else {
    list.head = node;
  }
  if (node->next) {
    node->next->prev = node;
  } else {
    list.tail = node;
  }
  list.current = node;
  ++list.count;
  return &node->record;
}

// Removes the current element; the one before it becomes current. Returns
// the new current element, or nullptr when the cursor is before the first.
template <typename T>
T* list_delete_current(RecordList<T>& list) {
  typename RecordList<T>::Node* node = list.current;
  if (!node) return nullptr;
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    list.head = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    list.tail = node->prev;
  }
  list.current = node->prev;
  --list.count;
  node->next = list.spare;
  list.spare = node;
  return list.current ? &list.current->record : nullptr;
}

// Releases every node, spare ones too; the list is empty afterwards.
template <typename T>
void list_free(RecordList<T>& list) {
  for (auto* chain : {list.head, list.spare}) {
    while (chain) {
      auto* next = chain->next;
      delete chain;
      chain = next;
    }
  }
  list = RecordList<T>{};
}

// The record list's cursor rules, on which the walks that delete rely.
#include "state/list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Rec {
  int id;
};

// Builds a list 1, 2, …, n by walking to the end and adding.
void Fill(RecordList<Rec>& list, int n) {
  for (int i = 1; i <= n; ++i) {
    while (list_next(list)) {
    }
    list_add(list)->id = i;
  }
}

std::string Order(RecordList<Rec>& list) {
  std::string out;
  list_reset(list);
  while (Rec* r = list_next(list)) out += std::to_string(r->id);
  return out;
}

struct WalkCase {
  const char* name;
  int size;
  int deleteId;         // the element deleted when the walk reaches it
  const char* visited;  // ids the walk saw, in order
  const char* remaining;
};

class DeletingWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(DeletingWalk, VisitsEveryElementOnce) {
  const WalkCase& c = GetParam();
  RecordList<Rec> list;
  Fill(list, c.size);
  std::string visited;
  list_reset(list);
  while (Rec* r = list_next(list)) {
    visited += std::to_string(r->id);
    if (r->id == c.deleteId) list_delete_current(list);
  }
  EXPECT_EQ(visited, c.visited);
  EXPECT_EQ(Order(list), c.remaining);
  EXPECT_EQ(list_size(list),
            static_cast<int64_t>(std::string(c.remaining).size()));
  list_free(list);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DeletingWalk,
    ::testing::Values(WalkCase{"middle", 3, 2, "123", "13"},
                      WalkCase{"first", 3, 1, "123", "23"},
                      WalkCase{"last", 3, 3, "123", "12"},
                      WalkCase{"only", 1, 1, "1", ""},
                      WalkCase{"none", 3, 0, "123", "123"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordList, AddAfterWalkAppendsAndAfterResetInsertsAtFront) {
  RecordList<Rec> list;
  Fill(list, 2);
  while (list_next(list)) {
  }
  list_add(list)->id = 3;
  EXPECT_EQ(Order(list), "123");
  list_reset(list);
  list_add(list)->id = 0;
  EXPECT_EQ(Order(list), "0123");
  list_free(list);
}

TEST(RecordList, NextAtTheEndKeepsTheCursorOnTheLast) {
  RecordList<Rec> list;
  EXPECT_EQ(list_next(list), nullptr);  // empty
  Fill(list, 2);
  list_reset(list);
  list_next(list);
  list_next(list);
  EXPECT_EQ(list_next(list), nullptr);
  list_delete_current(list);  // the cursor was still on 2
  EXPECT_EQ(Order(list), "1");
  list_free(list);
}

TEST(RecordList, DeleteBeforeTheFirstDoesNothingAndReusedNodesAreZeroed) {
  RecordList<Rec> list;
  Fill(list, 2);
  list_reset(list);
  EXPECT_EQ(list_delete_current(list), nullptr);
  EXPECT_EQ(list_size(list), 2);
  list_next(list);
  list_delete_current(list);  // node 1 goes to the spare chain
  list_reset(list);
  EXPECT_EQ(list_add(list)->id, 0);
  list_free(list);
}

}  // namespace

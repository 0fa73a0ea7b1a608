// The sort-order windows TForm140-TForm145 and TForm152-TForm155: each one's parameters
// and how it is made.
#pragma once

#include "SortOrderForm.h"

#include <vector>

struct TSortOrderMember {
  const TSortOrderSpec& Spec;
  void (*Register)(); // makes the window through the form registry
};

// The members in form number order.
const std::vector<TSortOrderMember>& SortOrderMembers();

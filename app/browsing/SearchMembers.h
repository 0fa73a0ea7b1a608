// The search windows TForm59-TForm94: each one's parameters and how it is made.
#pragma once

#include "SearchForm.h"

#include <vector>

struct TSearchMember {
  const TSearchSpec& Spec;
  void (*Register)(); // makes the window through the form registry
};

// The members in form number order.
const std::vector<TSearchMember>& SearchMembers();

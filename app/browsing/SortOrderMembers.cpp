/*
 * Lists the ten sort-order forms as a table of spec and registering function, built on the first
 * SortOrderMembers() call, which runs each form's Member() but registers nothing.
 */
#include "SortOrderMembers.h"

#include "Unit140.h"
#include "Unit141.h"
#include "Unit142.h"
#include "Unit143.h"
#include "Unit144.h"
#include "Unit145.h"
#include "Unit152.h"
#include "Unit153.h"
#include "Unit154.h"
#include "Unit155.h"

namespace {
template <typename TForm> TSortOrderMember SortOrderEntry() {
  // Captureless, so the lambda fits the plain function pointer in TSortOrderMember.
  return {TForm::Member(), [] { Forms::Register<TForm>(); }};
}
} // namespace

const std::vector<TSortOrderMember>& SortOrderMembers() {
  static const std::vector<TSortOrderMember> members = {
      SortOrderEntry<TForm140>(), SortOrderEntry<TForm141>(), SortOrderEntry<TForm142>(),
      SortOrderEntry<TForm143>(), SortOrderEntry<TForm144>(), SortOrderEntry<TForm145>(),
      SortOrderEntry<TForm152>(), SortOrderEntry<TForm153>(), SortOrderEntry<TForm154>(),
      SortOrderEntry<TForm155>(),
  };
  return members;
}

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
template <typename TForm> TSortOrderMember Entry() {
  return {TForm::Member(), [] { Forms::Register<TForm>(); }};
}
} // namespace

const std::vector<TSortOrderMember>& SortOrderMembers() {
  static const std::vector<TSortOrderMember> members = {
      Entry<TForm140>(), Entry<TForm141>(), Entry<TForm142>(), Entry<TForm143>(), Entry<TForm144>(),
      Entry<TForm145>(), Entry<TForm152>(), Entry<TForm153>(), Entry<TForm154>(), Entry<TForm155>(),
  };
  return members;
}

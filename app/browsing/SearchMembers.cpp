/*
 * Builds a table that pairs the spec of each search form from TForm59 to TForm94 with a function
 * that registers that form. The first SearchMembers() call fills it through SearchEntry, which
 * runs each form's static Member(); registration itself waits until a caller invokes an entry's
 * Register pointer.
 */
#include "SearchMembers.h"

#include "Unit59.h"
#include "Unit60.h"
#include "Unit61.h"
#include "Unit62.h"
#include "Unit63.h"
#include "Unit64.h"
#include "Unit65.h"
#include "Unit66.h"
#include "Unit67.h"
#include "Unit68.h"
#include "Unit69.h"
#include "Unit70.h"
#include "Unit71.h"
#include "Unit72.h"
#include "Unit73.h"
#include "Unit74.h"
#include "Unit75.h"
#include "Unit76.h"
#include "Unit77.h"
#include "Unit78.h"
#include "Unit79.h"
#include "Unit80.h"
#include "Unit81.h"
#include "Unit82.h"
#include "Unit83.h"
#include "Unit84.h"
#include "Unit85.h"
#include "Unit86.h"
#include "Unit87.h"
#include "Unit88.h"
#include "Unit89.h"
#include "Unit90.h"
#include "Unit91.h"
#include "Unit92.h"
#include "Unit93.h"
#include "Unit94.h"

namespace {
template <typename TForm> TSearchMember SearchEntry() {
  // The lambda captures nothing, so it converts to the plain function pointer. The spec is held by
  // reference, so Member() has to return an object that outlives the table.
  return {TForm::Member(), [] { Forms::Register<TForm>(); }};
}
} // namespace

const std::vector<TSearchMember>& SearchMembers() {
  // Entries are listed by hand in form number order; a new form needs both its include and its
  // entry here.
  static const std::vector<TSearchMember> members = {
      SearchEntry<TForm59>(), SearchEntry<TForm60>(), SearchEntry<TForm61>(),
      SearchEntry<TForm62>(), SearchEntry<TForm63>(), SearchEntry<TForm64>(),
      SearchEntry<TForm65>(), SearchEntry<TForm66>(), SearchEntry<TForm67>(),
      SearchEntry<TForm68>(), SearchEntry<TForm69>(), SearchEntry<TForm70>(),
      SearchEntry<TForm71>(), SearchEntry<TForm72>(), SearchEntry<TForm73>(),
      SearchEntry<TForm74>(), SearchEntry<TForm75>(), SearchEntry<TForm76>(),
      SearchEntry<TForm77>(), SearchEntry<TForm78>(), SearchEntry<TForm79>(),
      SearchEntry<TForm80>(), SearchEntry<TForm81>(), SearchEntry<TForm82>(),
      SearchEntry<TForm83>(), SearchEntry<TForm84>(), SearchEntry<TForm85>(),
      SearchEntry<TForm86>(), SearchEntry<TForm87>(), SearchEntry<TForm88>(),
      SearchEntry<TForm89>(), SearchEntry<TForm90>(), SearchEntry<TForm91>(),
      SearchEntry<TForm92>(), SearchEntry<TForm93>(), SearchEntry<TForm94>(),
  };
  return members;
}

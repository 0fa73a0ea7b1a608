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
template <typename TForm> TSearchMember Entry() {
  return {TForm::Member(), [] { Forms::Register<TForm>(); }};
}
} // namespace

const std::vector<TSearchMember>& SearchMembers() {
  static const std::vector<TSearchMember> members = {
      Entry<TForm59>(), Entry<TForm60>(), Entry<TForm61>(), Entry<TForm62>(), Entry<TForm63>(),
      Entry<TForm64>(), Entry<TForm65>(), Entry<TForm66>(), Entry<TForm67>(), Entry<TForm68>(),
      Entry<TForm69>(), Entry<TForm70>(), Entry<TForm71>(), Entry<TForm72>(), Entry<TForm73>(),
      Entry<TForm74>(), Entry<TForm75>(), Entry<TForm76>(), Entry<TForm77>(), Entry<TForm78>(),
      Entry<TForm79>(), Entry<TForm80>(), Entry<TForm81>(), Entry<TForm82>(), Entry<TForm83>(),
      Entry<TForm84>(), Entry<TForm85>(), Entry<TForm86>(), Entry<TForm87>(), Entry<TForm88>(),
      Entry<TForm89>(), Entry<TForm90>(), Entry<TForm91>(), Entry<TForm92>(), Entry<TForm93>(),
      Entry<TForm94>(),
  };
  return members;
}

// The entry form that receives the registry number a picker window chooses as the new
// document's antecedent. The picker writes through this interface and stays open, so a
// later choice replaces the earlier one.
#pragma once

#include <QString>

class IAntecedentTarget {
public:
  virtual void SetAntecedent(const QString& registryNumber) = 0;

protected:
  ~IAntecedentTarget() = default;
};

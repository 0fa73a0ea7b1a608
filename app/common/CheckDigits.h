// The check-digit tests of a partner's tax number and bank-account number. Both read the
// text of their mask edit as it is typed: literals kept, an unfilled place a blank. They
// answer valid or invalid and never throw; a text of another length is invalid.
#pragma once

#include <QString>

// "99999999-9-99": every place filled, and the eighth digit the check digit of the first
// seven weighted 9, 7, 3, 1, 9, 7, 3.
bool CheckTaxNumber(const QString& text);

// "99999999-99999999-99999999": groups 1 and 2 filled; group 3 wholly blank (a 16-digit
// account) or wholly filled (24 digits). The last digit of group 1 checks its first seven;
// the last digit of the account checks the digits of groups 2 (and 3) before it. The
// weights 9, 7, 3, 1 repeat from the first digit of each checked run.
bool CheckBankAccountNumber(const QString& text);

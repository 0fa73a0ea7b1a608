/* A program written in C against the engine's flat interface: it creates a database and
 * two tables from the interface records, reads their definitions back and compares them
 * field by field. Usage: InterfaceProgram <empty directory>. Exit status 0 when all held.
 *
 * InterfaceProgram <location> leave-open <rows>: makes a database at the location (a
 * single-file one when it ends in ".qvld", else a directory) with table "T" (K INTEGER,
 * M LONGVARCHAR), inserts rows 1 to <rows> with a memo each, prints "ok <k>" for each
 * insert answered ok, and returns from main with the session, the table and a table
 * handle still open, as a client that forgets to close does. */
#include "QvlInterface.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond)                                                                                \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond);                           \
      ++failures;                                                                                  \
    }                                                                                              \
  } while (0)

/* UTF-8 (a path may hold accented letters) into a fixed UTF-16 field, cut to its size
 * minus one at a whole character. A byte that starts no valid sequence stands for itself. */
static void Put(char16_t* field, size_t units, const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  size_t i = 0;
  while (*s) {
    unsigned long c = *s;
    int follow = c < 0xC2 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF5 ? 3 : 0;
    int k;
    if (follow) c &= 0x3Fu >> follow;
    for (k = 1; k <= follow; ++k)
      if ((s[k] & 0xC0) != 0x80) break;
    if (k <= follow) follow = 0, c = *s;
    for (k = 1; k <= follow; ++k)
      c = (c << 6) | (s[k] & 0x3Fu);
    if (i + (c > 0xFFFF ? 2 : 1) >= units) break;
    if (c > 0xFFFF) {
      field[i++] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
      field[i++] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      field[i++] = (char16_t)c;
    }
    s += 1 + follow;
  }
  for (; i < units; ++i)
    field[i] = 0;
}
#define PUT(field, text) Put(field, sizeof(field) / sizeof(char16_t), text)

/* A UTF-8 path (a directory name may hold accents) into UTF-16, cut to units - 1. */
static void PutPath(char16_t* field, size_t units, const char* text) {
  const unsigned char* p = (const unsigned char*)text;
  size_t i = 0;
  while (*p && i + 2 < units) {
    unsigned long c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more)
      c = c << 6 | (*p++ & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      field[i++] = (char16_t)(0xD800 + (c >> 10));
      c = 0xDC00 + (c & 0x3FF);
    }
    field[i++] = (char16_t)c;
  }
  for (; i < units; ++i)
    field[i] = 0;
}

/* Whether a UTF-16 text equals an ASCII one. */
static int Same(const char16_t* field, const char* text) {
  size_t i = 0;
  for (; text[i]; ++i)
    if (field[i] != (char16_t)(unsigned char)text[i]) return 0;
  return field[i] == 0;
}

static int SameUnits(const char16_t* a, const char16_t* b, size_t units) {
  size_t i = 0;
  for (; i < units && a[i] && b[i]; ++i)
    if (a[i] != b[i]) return 0;
  return i == units || a[i] == b[i];
}

static TQvlFieldSpec Field(int16_t no, const char* name, int16_t type, int32_t param,
                           uint8_t options, const char* selectOrLink) {
  TQvlFieldSpec f;
  memset(&f, 0, sizeof f);
  f.No = no;
  PUT(f.Name, name);
  f.FldType = type;
  f.Param = param;
  f.Options = options;
  PUT(f.SelectOrLink, selectOrLink);
  return f;
}

static void ShowLastError(int16_t sess) {
  int16_t code = 0;
  char16_t message[256];
  char ascii[256];
  size_t i;
  QvlSessGetLastError(sess, &code, message, 255);
  for (i = 0; message[i] && i < 255; ++i)
    ascii[i] = message[i] < 128 ? (char)message[i] : '?';
  ascii[i] = 0;
  fprintf(stderr, "  last error %d: %s\n", code, ascii);
}

/* Runs one SQL statement: its result, or a negative code. */
static int32_t Exec(int16_t sess, const char* sql) {
  char16_t text[4096];
  int32_t r;
  const int16_t stmt = QvlSessCreateStatement(sess);
  if (stmt <= 0) return stmt;
  Put(text, 4096, sql);
  r = QvlStmtSetSqlText(stmt, text);
  if (r >= 0) r = QvlStmtPrepare(stmt, 0);
  if (r >= 0) r = QvlStmtExecute(stmt);
  QvlStmtDelete(stmt);
  return r;
}

static int LeaveOpen(const char16_t* location, int container, int rows) {
  char sql[3000];
  char memo[2001];
  int16_t sess, rltn, table;
  int k;

  sess = QvlCreateSession(location);
  if (sess < 1 || QvlSessCreateDatabase(sess, container ? dbtSingleFile : dbtDbDirectory, location,
                                        tmlUnmanaged, temDefault, u"") != 0 ||
      QvlSessOpenDb(sess, location, u"anyone", u"", 0, 0) != 0 ||
      Exec(sess, "CREATE TABLE T (K INTEGER, M LONGVARCHAR)") < 0) {
    ShowLastError(sess);
    return 1;
  }
  /* Creating the table left it open. */
  rltn = QvlSessFindRltnHdl(sess, u"T");
  if (rltn <= 0) rltn = QvlSessOpenTable(sess, u"T", u"", QVL_RIGHTS_ALL, true, false);
  table = rltn > 0 ? QvlTableCreate(rltn, u"") : rltn;
  if (table <= 0) {
    ShowLastError(sess);
    return 1;
  }
  for (k = 1; k <= rows; ++k) {
    /* A memo long enough to take blocks of its own in the memo file. */
    memset(memo, 'a' + k % 26, 2000);
    memo[2000] = 0;
    snprintf(sql, sizeof sql, "INSERT INTO T VALUES (%d, '%s')", k, memo);
    if (Exec(sess, sql) != 1) {
      ShowLastError(sess);
      return 1;
    }
    printf("ok %d\n", k);
  }
  fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  char16_t location[1024];
  TQvlTableInfo info;
  TQvlFieldSpec partners[4];
  TQvlFieldSpec invoices[3];
  TQvlKeySpec key;
  TQvlCheckSpec check;
  TQvlIntegrityRuleSpec rule;
  int16_t sess, r, rp, ri;
  size_t i;

  if ((argc != 2 && !(argc == 4 && strcmp(argv[2], "leave-open") == 0)) ||
      strlen(argv[1]) >= 1000) {
    fprintf(stderr, "usage: InterfaceProgram <empty directory> [leave-open <rows>]\n");
    return 2;
  }
  PutPath(location, 1024, argv[1]);
  if (argc == 4) {
    const size_t n = strlen(argv[1]);
    return LeaveOpen(location, n > 5 && strcmp(argv[1] + n - 5, ".qvld") == 0, atoi(argv[3]));
  }

  CHECK(QvlGetEngineVersion() == 8102);
  CHECK(QvlGetTableLevel() == 6);

  sess = QvlCreateSession(location);
  CHECK(sess >= 1 && sess <= 100);
  r = QvlSessCreateDatabase(sess, dbtDbDirectory, location, tmlUnmanaged, temDefault, u"");
  CHECK(r == 0);
  r = QvlSessOpenDb(sess, location, u"anyone", u"", 0, 0);
  CHECK(r == 0);

  /* Partners: a record id, a name, a nullable balance with a check, a kind. */
  partners[0] = Field(1, "Id", 9, 1, 0, "");
  partners[1] = Field(2, "Name", 1, 40, 0, "");
  partners[2] = Field(3, "Balance", 3, 2, 32, "");
  partners[3] = Field(4, "Kind", 8, 0, 0, "firm,person,office");
  memset(&info, 0, sizeof info);
  PUT(info.FileName, "Partners");
  info.Level = 6;
  info.EncryptionMethod = temDefault;
  info.Capacity = 500;
  memset(&key, 0, sizeof key);
  key.IsPrimaryKey = true;
  PUT(key.Name, "PartnerKey");
  PUT(key.Fields, "Name");
  memset(&check, 0, sizeof check);
  PUT(check.Name, "NotNegative");
  PUT(check.SearchCondition, "Balance >= 0");
  r = QvlSessCreateTable(sess, &info, u"", 4, partners, 1, &key, 1, &check, 0, NULL);
  CHECK(r == 0);
  if (r != 0) ShowLastError(sess);

  /* Invoices: a number, the partner's name referring to Partners (which must be open),
   * an amount. */
  rp = QvlSessOpenTable(sess, u"Partners", u"", QVL_RIGHTS_ALL, true, false);
  CHECK(rp > 0);
  CHECK(QvlRltnCreateIndex(rp, u"ByName", u"Name", false, 500, NULL) == 0);
  {
    char16_t desc[64];
    CHECK(QvlRltnGetIndexDesc(rp, u"ByName", desc, 63, true, false) == 0);
    CHECK(Same(desc, "Name"));
  }
  invoices[0] = Field(1, "Number", 16, 0, 0, "");
  invoices[1] = Field(2, "Partner", 1, 40, 0, "");
  invoices[2] = Field(3, "Amount", 3, 2, 0, "");
  PUT(info.FileName, "Invoices");
  info.Capacity = 2000;
  memset(&rule, 0, sizeof rule);
  PUT(rule.Name, "InvoicePartner");
  PUT(rule.MasterTable, "Partners");
  PUT(rule.MasterIndexSpec, "Name");
  PUT(rule.IndexSpec, "Partner");
  rule.UpdateAction = 3; /* cascade */
  rule.DeleteAction = 0; /* none */
  r = QvlSessCreateTable(sess, &info, u"", 3, invoices, 0, NULL, 0, NULL, 1, &rule);
  CHECK(r == 0);
  if (r != 0) ShowLastError(sess);

  CHECK(QvlSessExistsTable(sess, u"Partners") == 1);
  CHECK(QvlSessExistsTable(sess, u"Invoices") == 1);

  ri = QvlSessOpenTable(sess, u"Invoices", u"", QVL_RIGHTS_ALL, true, false);
  CHECK(rp > 0 && ri > 0 && rp != ri);
  CHECK(QvlSessFindRltnHdl(sess, u"partners") == rp);

  /* The table records come back as they were given. */
  {
    TQvlTableInfo back;
    memset(&back, 0x55, sizeof back);
    CHECK(QvlRltnGetTableInfo(rp, &back) == 0);
    CHECK(back.Level == 6);
    CHECK(back.Capacity == 500);
    CHECK(back.EncryptionMethod == temNone);
    CHECK(Same(back.Language, "Quorvel")); /* the default collation */
    CHECK(QvlRltnGetTableInfo(ri, &back) == 0);
    CHECK(back.Capacity == 2000);
  }
  {
    TQvlCheckSpec back;
    memset(&back, 0, sizeof back);
    back.ConstraintType = 7; /* left as it is */
    CHECK(QvlRltnGetCheckCount(rp) == 1);
    CHECK(QvlRltnGetCheckSpec(rp, 0, &back) == 0);
    CHECK(SameUnits(back.Name, check.Name, 41));
    CHECK(SameUnits(back.SearchCondition, check.SearchCondition, 256));
    CHECK(back.ConstraintType == 7);
    CHECK(QvlRltnGetCheckSpec(rp, 1, &back) == QVL_ERR_NO_INDEX);
  }
  {
    TQvlIntegrityRuleSpec back;
    memset(&back, 0, sizeof back);
    CHECK(QvlRltnGetIntegrityRuleCount(ri) == 1);
    CHECK(QvlRltnGetIntegrityRuleCount(rp) == 0);
    CHECK(QvlRltnGetIntegrityRuleSpec(ri, 0, &back) == QVL_ERR_UNKNOWN_COLUMN);
    CHECK(QvlRltnGetIntegrityRuleSpec(ri, 1, &back) == 0);
    CHECK(SameUnits(back.Name, rule.Name, 41));
    CHECK(SameUnits(back.MasterTable, rule.MasterTable, 45));
    CHECK(SameUnits(back.MasterIndexSpec, rule.MasterIndexSpec, 256));
    CHECK(SameUnits(back.IndexSpec, rule.IndexSpec, 256));
    CHECK(back.UpdateAction == 3);
    CHECK(back.InsertAction == 3);
    CHECK(back.DeleteAction == 0);
  }
  {
    char16_t name[64];
    CHECK(QvlRltnGetName(rp, name, 63, false) == 0);
    CHECK(Same(name, "Partners"));
    CHECK(QvlRltnGetName(rp, name, 3, false) == 0);
    CHECK(Same(name, "Par"));
    CHECK(QvlRltnRecordCount(rp) == 0);
  }

  /* An index made through the interface reads back. */
  {
    char16_t desc[256];
    char16_t names[512];
    CHECK(QvlRltnCreateIndex(ri, u"ByAmount", u"Amount", false, 100, NULL) == 0);
    CHECK(QvlRltnGetIndexDesc(ri, u"ByAmount", desc, 255, true, false) == 0);
    CHECK(Same(desc, "Amount"));
    CHECK(QvlRltnGetIndexNames(ri, names, 511) == 0);
    for (i = 0; names[i]; ++i) {
    }
    CHECK(i > 0);
    CHECK(QvlRltnGetIndexDesc(ri, u"NoSuchIndex", desc, 255, true, false) == QVL_ERR_NO_INDEX);
    CHECK(QvlRltnDeleteIndex(ri, u"ByAmount") == 0);
    CHECK(QvlRltnGetIndexDesc(ri, u"ByAmount", desc, 255, true, false) == QVL_ERR_NO_INDEX);
  }

  /* Every failure has a code and a text. */
  {
    char16_t text[128];
    CHECK(QvlSessOpenTable(sess, u"Nothing", u"", QVL_RIGHTS_ALL, true, false) ==
          QVL_ERR_CANNOT_OPEN_TABLE);
    CHECK(QvlGetErrorMessage(QVL_ERR_CANNOT_OPEN_TABLE, text, 127) == 0);
    CHECK(Same(text, "Cannot open table"));
  }

  CHECK(QvlRltnClose(rp) == 0);
  CHECK(QvlRltnGetCheckCount(rp) == QVL_ERR_INVALID_RELATION_HANDLE);
  CHECK(QvlSessCloseDb(sess) == 0);
  CHECK(QvlRltnGetCheckCount(ri) == QVL_ERR_INVALID_RELATION_HANDLE);
  CHECK(QvlSessDelete(sess) == 0);
  CHECK(QvlSessCloseDb(sess) == QVL_ERR_INVALID_SESSION_HANDLE);

  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}

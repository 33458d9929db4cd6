#include "postal_writer.h"

// The rows go first into a temporary table of this connection (a global temporary table: its
// rows are private to the connection and vanish with it), a batch of rows per statement; then
// one statement empties POST_M, CITY_M and PREF_M and fills them from it. Every statement
// commits on its own, so only that last one touches the tables the card reads: an import
// that fails or is cancelled halfway leaves the previous codes as they were, and a second
// import of the same file replaces the rows instead of adding to them.
#include "codec.h"
#include "db_login.h"
#include "fb_client.h"

#include <algorithm>

namespace {

const char kPrefM[] = "CREATE TABLE PREF_M (PREF_CD VARCHAR(2) NOT NULL, PREF_NAME VARCHAR(20), "
                      "CONSTRAINT PK_PREF_M PRIMARY KEY (PREF_CD))";
const char kCityM[] = "CREATE TABLE CITY_M (CITY_CD VARCHAR(5) NOT NULL, CITY_NAME "
                      "VARCHAR(100), CONSTRAINT PK_CITY_M PRIMARY KEY (CITY_CD))";
// One code may stand for several towns, so POST_NO is indexed, not a key. Towns split over
// several lines in Japan Post's file are long once joined.
const char kPostM[] = "CREATE TABLE POST_M (POST_NO VARCHAR(7) NOT NULL, AREA_NAME "
                      "VARCHAR(2000), CITY_CD VARCHAR(5), PREF_CD VARCHAR(2))";
const char kPostIndex[] = "CREATE INDEX IDX_POST_M_POST_NO ON POST_M (POST_NO)";
const char kPostW[] = "CREATE GLOBAL TEMPORARY TABLE POST_IMPORT_W (LINE_NO INTEGER NOT NULL, "
                      "POST_NO VARCHAR(7), AREA_NAME VARCHAR(2000), CITY_CD VARCHAR(5), "
                      "CITY_NAME VARCHAR(100), PREF_CD VARCHAR(2), PREF_NAME VARCHAR(20)) "
                      "ON COMMIT PRESERVE ROWS";

// Rows go into the temporary table a batch per statement, each commit costing a write to the
// disk. A batch is as large as Firebird's 64 KB limits on a statement's parameters and on its
// text allow: its text parameters are declared just as wide as the batch needs (rounded up,
// so that the same few statements recur and stay prepared).
constexpr int kMessageBytes = 60000;
constexpr int kMaxBatch = 250;

struct BatchShape
{
    int rows = 0;
    int areaWidth = 0;
    int cityWidth = 0;
    int prefWidth = 0;

    bool operator==(const BatchShape& o) const
    {
        return rows == o.rows && areaWidth == o.areaWidth && cityWidth == o.cityWidth &&
               prefWidth == o.prefWidth;
    }
};

int roundedWidth(int bytes)
{
    return std::max(50, (bytes + 49) / 50 * 50);
}

// Bytes of one row's parameters: the integer, the texts with their length words, the null
// flags.
int rowBytes(const BatchShape& shape)
{
    return 4 + (7 + 2) + (shape.areaWidth + 2) + (5 + 2) + (shape.cityWidth + 2) + (2 + 2) +
           (shape.prefWidth + 2) + 7 * 2;
}

QString batchSql(const BatchShape& shape)
{
    QString params;
    QString body;
    const QString area = QString::number(shape.areaWidth);
    const QString city = QString::number(shape.cityWidth);
    const QString pref = QString::number(shape.prefWidth);
    for (int i = 0; i < shape.rows; ++i) {
        const QString n = QString::number(i);
        if (i > 0)
            params += ",";
        params += "l" + n + " integer=?,p" + n + " varchar(7)=?,a" + n + " varchar(" + area +
                  ")=?,c" + n + " varchar(5)=?,cn" + n + " varchar(" + city + ")=?,r" + n +
                  " varchar(2)=?,rn" + n + " varchar(" + pref + ")=?";
        body += "insert into POST_IMPORT_W values(:l" + n + ",:p" + n + ",:a" + n + ",:c" + n +
                ",:cn" + n + ",:r" + n + ",:rn" + n + ");";
    }
    return "execute block(" + params + ")as begin " + body + "end";
}

// The next batch from `start`: as many rows as fit.
BatchShape nextBatch(const QList<TPostalRow>& rows, int start)
{
    BatchShape shape;
    qsizetype sqlLength = 40;
    for (int i = start; i < rows.size() && shape.rows < kMaxBatch; ++i) {
        const TPostalRow& row = rows.at(i);
        BatchShape wider = shape;
        wider.rows = shape.rows + 1;
        wider.areaWidth = std::max(shape.areaWidth, roundedWidth(Sjis::byteLength(row.AREA_NAME)));
        wider.cityWidth = std::max(shape.cityWidth, roundedWidth(Sjis::byteLength(row.CITY_NAME)));
        wider.prefWidth = std::max(shape.prefWidth, roundedWidth(Sjis::byteLength(row.PREF_NAME)));
        const qsizetype rowSql = 200; // the row's declarations and insert, generously
        if (shape.rows > 0 &&
            (wider.rows * rowBytes(wider) > kMessageBytes || sqlLength + rowSql > kMessageBytes))
            break;
        shape = wider;
        sqlLength += rowSql;
    }
    return shape;
}

const char kSwap[] =
    "execute block as begin "
    "delete from POST_M; delete from CITY_M; delete from PREF_M; "
    "insert into PREF_M (PREF_CD, PREF_NAME) "
    "select PREF_CD, min(PREF_NAME) from POST_IMPORT_W group by PREF_CD; "
    "insert into CITY_M (CITY_CD, CITY_NAME) "
    "select CITY_CD, min(CITY_NAME) from POST_IMPORT_W group by CITY_CD; "
    "insert into POST_M (POST_NO, AREA_NAME, CITY_CD, PREF_CD) "
    "select POST_NO, AREA_NAME, CITY_CD, PREF_CD from POST_IMPORT_W order by LINE_NO; "
    "delete from POST_IMPORT_W; "
    "end";

} // namespace

TPostalWriter::TPostalWriter(const QString& databasePath)
    : m_db(std::make_unique<FbConnection>())
{
    m_db->setDatabaseName(databasePath);
    m_db->setLogin(DbLogin::user(), DbLogin::password());
    m_query = std::make_unique<FbQuery>(*m_db);
}

TPostalWriter::~TPostalWriter()
{
    m_query.reset();
    try {
        m_db->close();
    } catch (const FbError&) {
        // Closing after the work is done loses nothing; the temporary rows go with it.
    }
}

void TPostalWriter::CreateTables()
{
    const struct
    {
        const char* lower;
        const char* upper;
        const char* ddl;
        const char* index;
    } tables[] = {{"pref_m", "PREF_M", kPrefM, nullptr},
                  {"city_m", "CITY_M", kCityM, nullptr},
                  {"post_m", "POST_M", kPostM, kPostIndex},
                  {"post_import_w", "POST_IMPORT_W", kPostW, nullptr}};
    FbQuery& q = *m_query;
    for (const auto& table : tables) {
        q.setSql("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN (?, ?)");
        q.bind(QLatin1String(table.lower)).bind(QLatin1String(table.upper));
        q.open();
        const bool exists = !q.eof();
        q.close();
        if (exists)
            continue;
        m_db->executeImmediate(QLatin1String(table.ddl));
        if (table.index)
            m_db->executeImmediate(QLatin1String(table.index));
    }
}

bool TPostalWriter::Replace(const QList<TPostalRow>& rows,
                            const std::function<bool(int done, int total)>& progress)
{
    CreateTables();
    FbQuery& q = *m_query;
    q.setSql("delete from POST_IMPORT_W");
    q.exec();

    const int total = int(rows.size());
    q.setKeepPrepared(true);
    BatchShape prepared;
    for (int start = 0; start < total;) {
        if (progress && !progress(start, total)) {
            q.setSql("delete from POST_IMPORT_W");
            q.exec();
            return false;
        }
        const BatchShape shape = nextBatch(rows, start);
        if (!(shape == prepared)) {
            q.setSql(batchSql(shape));
            prepared = shape;
        }
        q.clearValues();
        for (int i = start; i < start + shape.rows; ++i) {
            const TPostalRow& row = rows.at(i);
            q.bind(i).bind(row.POST_NO).bind(row.AREA_NAME).bind(row.CITY_CD);
            q.bind(row.CITY_NAME).bind(row.PREF_CD).bind(row.PREF_NAME);
        }
        q.exec();
        start += shape.rows;
    }
    if (progress && !progress(total, total)) {
        q.setSql("delete from POST_IMPORT_W");
        q.exec();
        return false;
    }
    q.setKeepPrepared(false);
    q.setSql(QLatin1String(kSwap));
    q.exec();
    return true;
}

/*
 * Keeps a list's rows in an SQLite file, with RowStore gathering changes on its owner's thread and
 * RowStoreWriter running the SQL on a second thread. Marking a row records only its key; when a
 * timer fires, writePending asks the row source for the current values, builds a Batch and queues
 * it to the thread, where write applies it in one transaction. Opening, closing and counting go
 * through onThread, which waits for the result. Because queued and blocking calls reach the same
 * context object in order, a blocking call also proves that the groups queued before it have run.
 */
#include "core/base/rowstore.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Marks the files as this program's ("ZYZS"), so a foreign SQLite file is never read as rows.
constexpr qint64 kApplicationId = 0x5A595A53;

// SQLite's primary result codes that decide what an open failure means.
enum SqliteCode { Busy = 5, Locked = 6, Corrupt = 11, NotADatabase = 26 };

// The driver hands over SQLite's code as text. Text that is no number becomes 0, which is neither
// a lock nor a damage code, so classify reports such an error as Unusable.
int codeOf(const QSqlError& error)
{
    return error.nativeErrorCode().toInt();
}

bool isLockCode(int code)
{
    return code == Busy || code == Locked;
}

bool isDamageCode(int code)
{
    return code == Corrupt || code == NotADatabase;
}

// Qt keeps connections in one process-wide table by name, and adding a name twice replaces the
// earlier connection. The atomic counter keeps the names of several stores apart, whichever
// threads create them.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("rowstore-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

// The database side of a RowStore: used only on the store's own thread.
class RowStoreWriter final
{
public:
    // One group of changes as the thread receives it. It holds copies of the values, so the owner
    // can go on changing its rows while the group is written.
    struct Batch
    {
        bool allRemoved = false;
        QVector<qint64> removed;
        QVector<RowStore::Row> rows;
    };
    // The outcome of one attempt to open.
    enum class Outcome { Ready, Damaged, Locked, NewerFormat, Unusable };

    RowStoreWriter(const QString& table, const QStringList& columns)
        : m_connection(nextConnectionName()), m_table(table), m_columns(columns)
    {
    }

    Outcome open(const QString& path, QString* error, QVector<RowStore::Row>* rows);
    bool write(const Batch& batch, QString* error);
    int rowCount();
    void close();

private:
    // Looked up afresh each time instead of kept in a member, because a kept handle would still be
    // in use when close removes the connection. The false argument stops the lookup from opening a
    // closed connection.
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection, false); }
    // Runs a statement; its error, if any, goes to *failure.
    bool exec(const QString& statement, QSqlError* failure, QVariant* firstValue = nullptr);
    Outcome classify(const QSqlError& failure, QString* error) const;
    bool hasAllColumns();

    QString m_connection;
    QString m_table;
    QStringList m_columns;
};

// *failure is set only when the statement fails. With firstValue given, it receives the first
// column of the first row, or a null QVariant when there is no row, which reads as 0 through
// toInt.
bool RowStoreWriter::exec(const QString& statement, QSqlError* failure, QVariant* firstValue)
{
    QSqlQuery query(database());
    if (!query.exec(statement)) {
        *failure = query.lastError();
        return false;
    }
    if (firstValue)
        *firstValue = query.next() ? query.value(0) : QVariant();
    return true;
}

// Decides what RowStore does next: Damaged gets the file renamed and a new one made, while Locked
// and Unusable leave it where it is.
RowStoreWriter::Outcome RowStoreWriter::classify(const QSqlError& failure, QString* error) const
{
    *error = failure.text();
    const int code = codeOf(failure);
    if (isLockCode(code))
        return Outcome::Locked;
    if (isDamageCode(code))
        return Outcome::Damaged;
    return Outcome::Unusable;
}

// CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a table with other columns has
// to be found here. Otherwise the SELECT in open would fail with a plain SQL error and count as
// Unusable instead of Damaged.
bool RowStoreWriter::hasAllColumns()
{
    const QSqlRecord record = database().record(m_table);
    for (const QString& column : m_columns) {
        if (!record.contains(column))
            return false;
    }
    return record.contains(QStringLiteral("key")) && record.contains(QStringLiteral("seq"));
}

// Checks the file before writing the table and header to it, then appends its rows to *rows. On
// any outcome but Ready the connection may still be open, and the caller has to call close to let
// go of the file.
RowStoreWriter::Outcome RowStoreWriter::open(const QString& path, QString* error,
                                             QVector<RowStore::Row>* rows)
{
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // A copy that holds the file keeps it for as long as it runs: waiting is no use.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
    if (!db.open()) {
        *error = db.lastError().text();
        return Outcome::Unusable;
    }
    QSqlError failure;
    QVariant value;
    // Exclusive before WAL: the file stays locked while open and needs no shared memory.
    if (!exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), &failure))
        return classify(failure, error);
    if (!exec(QStringLiteral("PRAGMA user_version"), &failure, &value))
        return classify(failure, error);
    // Tested before the statements that write, so a file of a later format is left unchanged. A
    // newly created file reports 0 and passes.
    const int format = value.toInt();
    if (format > RowStore::kFormat)
        return Outcome::NewerFormat;
    if (!exec(QStringLiteral("PRAGMA application_id"), &failure, &value))
        return classify(failure, error);
    const qint64 applicationId = value.toLongLong();
    if (!exec(QStringLiteral("SELECT count(*) FROM sqlite_schema"), &failure, &value))
        return classify(failure, error);
    // A new file has no application id yet, so a foreign id counts against the file only when its
    // schema already holds something.
    const bool empty = value.toInt() == 0;
    if (applicationId != kApplicationId && !empty) {
        *error = QStringLiteral("not a list file of this program");
        return Outcome::Damaged;
    }
    if (!exec(QStringLiteral("PRAGMA quick_check"), &failure, &value))
        return classify(failure, error);
    // quick_check answers with the single row "ok" or with rows describing problems; the first of
    // those becomes the error text.
    if (value.toString() != QLatin1String("ok")) {
        *error = value.toString();
        return Outcome::Damaged;
    }
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"), &failure) ||
        !exec(QStringLiteral("PRAGMA synchronous=NORMAL"), &failure))
        return classify(failure, error);
    QStringList columns;
    for (const QString& column : std::as_const(m_columns))
        columns << column;
    // Writing the header takes the file's exclusive lock at once.
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key INTEGER PRIMARY KEY, seq "
                             "INTEGER NOT NULL, %2)")
                  .arg(m_table, columns.join(QStringLiteral(", "))),
              &failure) ||
        !exec(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId), &failure) ||
        !exec(QStringLiteral("PRAGMA user_version=%1").arg(RowStore::kFormat), &failure))
        return classify(failure, error);
    if (!hasAllColumns()) {
        *error = QStringLiteral("columns missing");
        return Outcome::Damaged;
    }

    QSqlQuery query(database());
    // The rows are read once from first to last, so the query need not cache those already passed.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT key, seq, %1 FROM %2 ORDER BY seq, key")
                        .arg(columns.join(QStringLiteral(", ")), m_table)))
        return classify(query.lastError(), error);
    while (query.next()) {
        RowStore::Row row;
        row.key = query.value(0).toLongLong();
        row.seq = query.value(1).toLongLong();
        row.values.reserve(m_columns.size());
        // Columns 0 and 1 of the result are key and seq, so the list's own column i is found at i
        // + 2.
        for (int i = 0; i < m_columns.size(); ++i)
            row.values << query.value(i + 2);
        rows->append(std::move(row));
    }
    // next() returns false both at the end and on a read error. Without this test a file that
    // fails halfway would pass for a shorter list.
    if (query.lastError().isValid())
        return classify(query.lastError(), error);
    return Outcome::Ready;
}

// Applies the group wholly or not at all. Removals run before the inserts, so a key present in
// both ends up stored: with removed {5} and a row of key 5, the old row is deleted and the new one
// inserted.
bool RowStoreWriter::write(const Batch& batch, QString* error)
{
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        *error = QStringLiteral("not open");
        return false;
    }
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    // Takes the error text before rolling back, while the query still holds it. Each failing
    // statement leaves through here, so no transaction stays open to block the next group.
    const auto fail = [&](const QSqlQuery& query) {
        *error = query.lastError().text();
        db.rollback();
        return false;
    };
    if (batch.allRemoved) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("DELETE FROM ") + m_table))
            return fail(query);
    }
    if (!batch.removed.isEmpty()) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE key = ?").arg(m_table));
        for (const qint64 key : batch.removed) {
            query.bindValue(0, key);
            if (!query.exec())
                return fail(query);
        }
    }
    if (!batch.rows.isEmpty()) {
        // One mark for each column plus two for key and seq: three columns give five marks.
        QStringList marks(m_columns.size() + 2, QStringLiteral("?"));
        QSqlQuery query(db);
        // The key is the primary key, so REPLACE lets one statement serve both new rows and
        // changed ones.
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (key, seq, %2) VALUES (%3)")
                          .arg(m_table, m_columns.join(QStringLiteral(", ")),
                               marks.join(QStringLiteral(", "))));
        for (const RowStore::Row& row : batch.rows) {
            query.bindValue(0, row.key);
            query.bindValue(1, row.seq);
            // A row with fewer values than columns gets null in the rest; surplus values are not
            // bound.
            for (int i = 0; i < m_columns.size(); ++i)
                query.bindValue(i + 2, i < row.values.size() ? row.values[i] : QVariant());
            if (!query.exec())
                return fail(query);
        }
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// Gives 0 when the count fails too, so 0 does not prove that the table is empty.
int RowStoreWriter::rowCount()
{
    QSqlError failure;
    QVariant value;
    return exec(QStringLiteral("SELECT count(*) FROM ") + m_table, &failure, &value) ? value.toInt()
                                                                                     : 0;
}

// Can be called again or before any open: without a registered connection it does nothing.
void RowStoreWriter::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // This handle must be gone before removeDatabase, which expects no remaining user of the
        // connection; the inner block ends its life in time.
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

namespace {

// Moves a damaged file and its journal aside under one new name; returns that name.
QString keepAside(const QString& path)
{
    // The stamp has a resolution of one second, so a second damaged file within that second gets
    // "-2" after it, the next "-3".
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // The main file goes first: if it cannot be renamed, the journals stay with it and the empty
    // result tells open to give up.
    if (!QFile::rename(path, aside))
        return {};
    // A journal left beside a new file would be replayed into it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString journal = path + QLatin1String(suffix);
        if (QFileInfo::exists(journal))
            QFile::rename(journal, aside + QLatin1String(suffix));
    }
    return aside;
}

} // namespace

// The timers run on the owner's thread, so the row source is called there too. The context object
// is made without a parent because Qt does not move an object with a parent to another thread.
RowStore::RowStore(const QString& kind, const QString& table, const QStringList& columns,
                   QObject* parent)
    : QObject(parent), m_kind(kind), m_writer(new RowStoreWriter(table, columns))
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteIntervalMs);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { writePending(kRowsReadPerTurn); });
    m_sliceTimer.setSingleShot(true);
    // An interval of 0 fires on the next turn of the event loop, so input and painting get their
    // share between two slices.
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, [this] { writePending(kRowsReadPerTurn); });
    m_thread.setObjectName(QStringLiteral("RowStore"));
    m_threadContext = new QObject;
    m_threadContext->moveToThread(&m_thread);
    m_thread.start();
}

// The order matters: close needs the thread running to write and to shut the connection, and the
// context and the writer may be deleted only once the thread has ended.
RowStore::~RowStore()
{
    close();
    m_thread.quit();
    m_thread.wait();
    delete m_threadContext;
    delete m_writer;
}

// Since the caller waits, work may refer to its local variables. It must not be called from the
// store's own thread, which would then wait for itself.
void RowStore::onThread(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(m_threadContext, work, Qt::BlockingQueuedConnection);
}

RowStore::Status RowStore::open(const QString& path)
{
    // The file opened before gets its pending changes first; clearing the state earlier would lose
    // them.
    close();
    m_path = path;
    m_message.clear();
    m_damagedCopy.clear();
    m_storedRows.clear();
    m_writeFailureSaid = false;
    clearPending();

    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo(path).isDir()) {
        m_message = QStringLiteral("无法打开%1“%2”：这是一个文件夹。").arg(m_kind, shown);
        return Status::Unusable;
    }
    QString error;
    RowStoreWriter::Outcome outcome = RowStoreWriter::Outcome::Unusable;
    // Runs once, or twice after damage. Rows from a failed try are dropped first, and a failed
    // open is closed on the thread so that the file is released before it is renamed.
    const auto attempt = [&] {
        m_storedRows.clear();
        onThread([&] {
            outcome = m_writer->open(path, &error, &m_storedRows);
            if (outcome != RowStoreWriter::Outcome::Ready)
                m_writer->close();
        });
    };
    attempt();
    Status status = Status::Ready;
    if (outcome == RowStoreWriter::Outcome::Damaged) {
        m_damagedCopy = keepAside(path);
        if (m_damagedCopy.isEmpty()) {
            m_message = QStringLiteral("%1“%2”已损坏，也无法改名保存。").arg(m_kind, shown);
            return Status::Unusable;
        }
        m_message = QStringLiteral("%1“%2”已损坏，已改名保存为“%3”。")
                        .arg(m_kind, shown, QDir::toNativeSeparators(m_damagedCopy));
        status = Status::Damaged;
        // The path is free now, so this try creates an empty file. Damage reported again becomes
        // Unusable, which prevents an endless round of renaming.
        attempt();
        if (outcome == RowStoreWriter::Outcome::Damaged)
            outcome = RowStoreWriter::Outcome::Unusable;
    }
    switch (outcome) {
    case RowStoreWriter::Outcome::Ready:
    case RowStoreWriter::Outcome::Damaged:
        m_open = true;
        return status;
    case RowStoreWriter::Outcome::Locked:
        m_message = QStringLiteral("%1“%2”正被另一个运行中的程序使用。").arg(m_kind, shown);
        return Status::Locked;
    case RowStoreWriter::Outcome::NewerFormat:
        m_message = QStringLiteral("%1“%2”来自更新版本的程序，本程序无法读取。").arg(m_kind, shown);
        return Status::NewerFormat;
    case RowStoreWriter::Outcome::Unusable:
        break;
    }
    m_message = QStringLiteral("无法打开%1“%2”：%3").arg(m_kind, shown, error);
    return Status::Unusable;
}

void RowStore::markChanged(qint64 key)
{
    if (!m_open)
        return;
    m_changed.insert(key);
    scheduleWrite();
}

// The key leaves the changed set, so its values are not asked for. If it is marked changed again
// later, it stands in both sets.
void RowStore::markRemoved(qint64 key)
{
    if (!m_open)
        return;
    m_changed.remove(key);
    m_removed.insert(key);
    scheduleWrite();
}

// Emptying the table covers the single removals and changes still waiting, so both sets are
// dropped.
void RowStore::markAllRemoved()
{
    if (!m_open)
        return;
    m_changed.clear();
    m_removed.clear();
    m_allRemoved = true;
    scheduleWrite();
}

void RowStore::scheduleWrite()
{
    // The first change after a write starts the clock: one group per interval at most.
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

// Works in slices of limit rows: 25,000 changed rows at 10,000 a turn take three turns, and only
// the third hands the group over. A limit of -1 counts down without meeting 0, so everything is
// read at once.
void RowStore::writePending(qsizetype limit)
{
    // flush may arrive while either timer is running; stopping both avoids a needless later turn.
    m_writeTimer.stop();
    m_sliceTimer.stop();
    if (!m_open)
        return;
    // The removals are taken only when a group starts. Later slices of the same group skip this
    // and just add rows.
    if (!m_gathering) {
        if (m_changed.isEmpty() && m_removed.isEmpty() && !m_allRemoved)
            return;
        m_gathering = true;
        m_groupAllRemoved = std::exchange(m_allRemoved, false);
        m_groupRemoved = QVector<qint64>(m_removed.cbegin(), m_removed.cend());
        m_removed.clear();
    }
    // A row changed again after it was read is read again: the later values win.
    for (auto key = m_changed.begin(); key != m_changed.end() && limit != 0; --limit) {
        // The source must not mark rows while it runs, since that would alter the set being
        // walked. A key it returns nothing for is dropped from the set without a write.
        if (std::optional<Row> row = m_source ? m_source(*key) : std::nullopt)
            m_groupRows.append(std::move(*row));
        key = m_changed.erase(key);
    }
    if (!m_changed.isEmpty()) {
        m_sliceTimer.start();
        return;
    }
    RowStoreWriter::Batch batch;
    batch.allRemoved = m_groupAllRemoved;
    // exchange empties the gathering members as it takes them, so the next group starts from
    // nothing.
    batch.removed = std::exchange(m_groupRemoved, {});
    batch.rows = std::exchange(m_groupRows, {});
    m_gathering = false;
    // The values were read here; the thread only writes them.
    QMetaObject::invokeMethod(
        m_threadContext,
        [this, batch = std::move(batch)] {
            QString error;
            // Runs on the store's thread, so the failure is posted back and writeFailed is emitted
            // on the owner's thread.
            if (!m_writer->write(batch, &error))
                QMetaObject::invokeMethod(this, [this, error] { reportWriteFailure(error); });
        },
        Qt::QueuedConnection);
    // Removals that came while the group was read go in the next one.
    if (!m_removed.isEmpty() || m_allRemoved)
        scheduleWrite();
}

// Forgets what has not been handed over, including a half-read group. Groups already queued to the
// thread are not recalled.
void RowStore::clearPending()
{
    m_writeTimer.stop();
    m_sliceTimer.stop();
    m_changed.clear();
    m_removed.clear();
    m_allRemoved = false;
    m_gathering = false;
    m_groupAllRemoved = false;
    m_groupRemoved.clear();
    m_groupRows.clear();
}

// The flag is reset by open, so each opening of a file can report one failure.
void RowStore::reportWriteFailure(const QString& error)
{
    if (m_writeFailureSaid)
        return;
    m_writeFailureSaid = true;
    emit writeFailed(error);
}

void RowStore::flush()
{
    writePending(-1);
    // The empty work is a barrier: it runs after the queued groups, so its return means they have
    // been carried out.
    if (m_open)
        onThread([] {}); // every group handed over before this one is written
}

int RowStore::rowCount()
{
    if (!m_open)
        return 0;
    flush();
    int count = 0;
    onThread([&] { count = m_writer->rowCount(); });
    return count;
}

// m_open is cleared last because flush does nothing on a store that is not open.
void RowStore::close()
{
    if (!m_open)
        return;
    flush();
    onThread([this] { m_writer->close(); });
    m_open = false;
}

void RowStore::closeAndRemove()
{
    // close resets m_open, so it is noted first. m_path is set even when open fails, for example
    // on a file another copy holds, and such a file must not be deleted.
    const bool wasOpen = m_open;
    // Dropped before close, which would otherwise write changes into a file about to be deleted.
    clearPending();
    close();
    if (!wasOpen || m_path.isEmpty())
        return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_path + QLatin1String(suffix));
}

// Rows with key 3, seq 10 and key 7, seq 4 give {8, 11}; no rows give {1, 1}. Call it before
// dropStoredRows, or the stored keys are not counted. Starting at 1 keeps 0 free, which
// RowKeys::remove returns for an unknown row.
std::pair<qint64, qint64> RowStore::nextFreeKeyAndSeq() const
{
    qint64 key = 1;
    qint64 seq = 1;
    for (const Row& row : m_storedRows) {
        key = qMax(key, row.key + 1);
        seq = qMax(seq, row.seq + 1);
    }
    return {key, seq};
}

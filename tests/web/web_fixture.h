#pragma once

#include "call_pipeline.h"
#include "line_set.h"
#include "pty_device.h"
#include "temp_database.h"
#include "web_settings.h"

#include <memory>

class TdmCmn;
class TWebBoard;

// What the web board's tests and benchmark share: a database of their own with one user of
// the user master, board settings on a free loopback port, and a caller-ID line on a
// pseudo-terminal (COM1) whose calls go through the real call pipeline to the board.
namespace WebFixture {

// Folders, settings and a fresh database with `userId` / `password` in the user master.
struct Database
{
    Database(const QString& userId, const QString& password);
    ~Database();
    std::unique_ptr<TempDatabase> file;
    std::unique_ptr<TdmCmn> dm;
};

TWebSettings loopbackSettings(bool allowPlainHttp = true);

class RingingLine
{
public:
    // Opens COM1 on a pseudo-terminal; its calls are recorded and published to `board`.
    explicit RingingLine(TWebBoard& board);
    ~RingingLine();
    bool open() const { return m_open; }
    bool ring(const QByteArray& number)
    {
        return m_com1.write(PtyDevice::incomingCallRecord(number));
    }
    TCallPipeline& pipeline() { return m_pipeline; }

private:
    PtyDevice m_com1;
    TLineSet m_lines;
    TCallPipeline m_pipeline;
    bool m_open = false;
};

} // namespace WebFixture

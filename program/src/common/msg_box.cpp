/*
 * Routes every message box and notice through process-wide state guarded by one mutex: queued
 * preset answers, the installed handlers, and the texts shown so far. show records the box, then
 * answers from the queue when it holds anything, else through the handler, else with the default
 * button; notify records, logs and passes on to its handler.
 */
#include "msg_box.h"

#include "diag_log.h"

#include <QMutex>
#include <QQueue>
#include <QStringList>

namespace {

QMutex gMutex;
MsgBox::Handler gHandler;
MsgBox::NoticeHandler gNoticeHandler;
QStringList gNotices;
QQueue<int> gAnswers;
QStringList gShown;
bool gEnvLoaded = false;

int parseAnswer(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w == "yes")
        return MsgBox::Yes;
    if (w == "no")
        return MsgBox::No;
    if (w == "cancel")
        return MsgBox::Cancel;
    // Any other word, such as "ok" or an empty one between two commas, answers Ok.
    return MsgBox::Ok;
}

void loadEnvAnswers()
{
    // Read only once, on the first show; answers queued by setNextAnswer before then stay ahead of
    // the ones from the environment.
    if (gEnvLoaded)
        return;
    gEnvLoaded = true;
    const QString env = qEnvironmentVariable("RINGMATE_MSGBOX_ANSWERS");
    if (env.isEmpty())
        return;
    for (const QString& word : env.split(','))
        gAnswers.enqueue(parseAnswer(word));
}

QString kindName(MsgBox::Kind kind)
{
    switch (kind) {
    case MsgBox::Kind::Warning:
        return "Warning";
    case MsgBox::Kind::Error:
        return "Error";
    case MsgBox::Kind::Information:
        return "Information";
    case MsgBox::Kind::Confirmation:
        return "Confirmation";
    }
    return QString();
}

int firstButton(int buttons)
{
    // Order of preference: buttons Yes|No (0xC) give Yes, and 0 gives Ok.
    for (int b : {MsgBox::Ok, MsgBox::Yes, MsgBox::No, MsgBox::Cancel}) {
        if (buttons & b)
            return b;
    }
    return MsgBox::Ok;
}

} // namespace

namespace MsgBox {

int show(Kind kind, const QString& text, int buttons, int defaultButton)
{
    const int fallback = defaultButton ? defaultButton : firstButton(buttons);
    Handler handler;
    {
        QMutexLocker lock(&gMutex);
        loadEnvAnswers();
        gShown << kindName(kind) + ": " + text;
        // A queued answer wins over any handler and is returned without showing anything.
        if (!gAnswers.isEmpty()) {
            const int answer = gAnswers.dequeue();
            lock.unlock();
            LogError("MessageBox " + kindName(kind) + ": " + text);
            return answer;
        }
        // The handler is copied and called after the lock is released, so a handler that itself
        // shows a box or notice does not block on the non-recursive mutex.
        handler = gHandler;
    }
    LogError("MessageBox " + kindName(kind) + ": " + text);
    return handler ? handler(kind, text, buttons, fallback) : fallback;
}

void notify(Kind kind, const QString& text, const QString& actionCaption,
            const std::function<void()>& action)
{
    NoticeHandler handler;
    {
        QMutexLocker lock(&gMutex);
        gNotices << kindName(kind) + ": " + text;
        handler = gNoticeHandler;
    }
    LogError("Notice " + kindName(kind) + ": " + text);
    if (handler)
        handler(kind, text, actionCaption, action);
}

void setNoticeHandler(NoticeHandler handler)
{
    QMutexLocker lock(&gMutex);
    gNoticeHandler = std::move(handler);
}

void setHandler(Handler handler)
{
    QMutexLocker lock(&gMutex);
    gHandler = std::move(handler);
}

void setNextAnswer(int button)
{
    QMutexLocker lock(&gMutex);
    gAnswers.enqueue(button);
}

QStringList shownSoFar()
{
    QMutexLocker lock(&gMutex);
    return gShown;
}

QStringList noticesSoFar()
{
    QMutexLocker lock(&gMutex);
    return gNotices;
}

void clearShown()
{
    QMutexLocker lock(&gMutex);
    gShown.clear();
    gNotices.clear();
}

} // namespace MsgBox

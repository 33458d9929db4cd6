/*
 * Feeds Picture::load bitmap, JPEG, PNG, empty and broken data, and checks the decoded size. It
 * also checks the log: a failed decode of non-empty data must write a line naming its byte count,
 * while empty data or a good decode must not.
 */
#include "folders.h"
#include "picture.h"
#include "test_env.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtTest>

// Pictures from database fields: bitmap by its "BM" mark, JPEG otherwise.
class TestPicture : public QObject
{
    Q_OBJECT

private:
    static QByteArray encoded(const char* format)
    {
        // An 8×6 red image encoded in the given format gives real file bytes for each row.
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    void load_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QSize>("size");
        QTest::newRow("bitmap") << encoded("BMP") << QSize(8, 6);
        QTest::newRow("jpeg") << encoded("JPEG") << QSize(8, 6);
        QTest::newRow("empty field") << QByteArray() << QSize();
        // PNG bytes lack the "BM" mark, so they are tried as JPEG and must fail.
        QTest::newRow("png is not taken for jpeg") << encoded("PNG") << QSize();
        QTest::newRow("broken bitmap") << QByteArray("BM\x01\x02", 4) << QSize();
    }

    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(QSize, size);
        const QImage image = Picture::load(content);
        QCOMPARE(image.isNull(), !size.isValid());
        if (size.isValid())
            QCOMPARE(image.size(), size);
        QFile log(Folders::currentLogFile());
        const bool logged = log.open(QIODevice::ReadOnly) &&
                            log.readAll().contains(QByteArray::number(content.size()) + " bytes");
        // A log line is expected exactly when the content is non-empty and no image should result.
        QCOMPARE(logged, !content.isEmpty() && !size.isValid());
    }
};

RINGMATE_TEST_MAIN_CORE(TestPicture)
#include "tst_picture.moc"

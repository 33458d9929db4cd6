/*
 * Builds the messages for text that cannot be saved. problem checks encodability first, so a text
 * that is both unencodable and too long reports only its bad character.
 */
#include "input_text.h"

#include "codec.h"

namespace InputText {

QString tooLongMessage(const QString& label, int widthBytes)
{
    return QStringLiteral("%1が長すぎます。全角%2文字（半角%3文字）以内で入力してください。")
        .arg(label)
        .arg(widthBytes / 2)
        .arg(widthBytes);
}

QString unencodableMessage(const QString& label, const QString& character)
{
    return QStringLiteral("%1に保存できない文字「%2」が含まれています。"
                          "この文字を削除するか、別の文字に置き換えてください。")
        .arg(label, character);
}

QString problem(const QString& label, const QString& text, int widthBytes)
{
    const QString unencodable = Sjis::firstUnencodable(text);
    if (!unencodable.isEmpty())
        return unencodableMessage(label, unencodable);
    if (widthBytes >= 0 && Sjis::byteLength(text) > widthBytes)
        return tooLongMessage(label, widthBytes);
    return QString();
}

} // namespace InputText

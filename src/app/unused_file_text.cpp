/*
 * Turns the recorded list of unused or unsaved files into one sentence each, choosing the wording
 * by the entry's kind and keeping the list's order.
 */
#include "app/unused_file_text.h"

#include "app/string_table.h"
#include "platform/unused_files.h"

namespace tavlin::UnusedFileText {

QStringList lines(const QString& code) {
    using Kind = UnusedFiles::Entry::Kind;
    QStringList out;
    for (const UnusedFiles::Entry& entry : UnusedFiles::all()) {
        switch (entry.kind) {
            case Kind::link:
                // The sentence is looked up with %1 still in it, since that text is the key, and
                // the path is put in afterwards. The language comes from the code passed in.
                out << localizedIn(code, "Файл %1 не используется: на его месте символьная ссылка.").arg(entry.path);
                break;
            case Kind::fifo:
                out << localizedIn(code, "Файл %1 не используется: на его месте канал (FIFO).").arg(entry.path);
                break;
            case Kind::folder:
                out << localizedIn(code, "Файл %1 не используется: на его месте папка.").arg(entry.path);
                break;
            case Kind::other:
                out << localizedIn(code, "Файл %1 не используется: это не обычный файл.").arg(entry.path);
                break;
            case Kind::tooLarge:
                out << localizedIn(code, "Файл %1 не используется: он слишком большой.").arg(entry.path);
                break;
            case Kind::denied:
                out << localizedIn(code, "Файл %1 не используется: нет доступа к нему.").arg(entry.path);
                break;
            // From this kind on the wording changes: the kinds above say the file is not used,
            // these say that changes are not saved to it. The switch has no default, so a kind
            // without a case would add no line.
            case Kind::foreign:
                out << localizedIn(code, "Изменения не сохраняются в файл %1: он принадлежит другому пользователю.")
                           .arg(entry.path);
                break;
            case Kind::readOnly:
                out << localizedIn(code, "Изменения не сохраняются в файл %1: нет права на запись.").arg(entry.path);
                break;
            case Kind::unwritten:
                out << localizedIn(code, "Изменения не сохраняются в файл %1: его не удалось записать.")
                           .arg(entry.path);
                break;
        }
    }
    return out;
}

}  // namespace tavlin::UnusedFileText

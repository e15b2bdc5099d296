#include "link/system_reason.h"

#include <cerrno>
#include <cstring>

namespace boardlink {

std::string systemReason(int error) {
    switch (error) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
        case EPERM:
            return "нет прав доступа";
        case EISDIR:
            return "это папка, а не файл";
        case ENOTDIR:
            return "часть пути не папка";
        case ENOSPC:
            return "на диске нет места";
        case EROFS:
            return "файловая система только для чтения";
        case EEXIST:
            return "файл уже есть";
        case ELOOP:
            return "слишком много символических ссылок";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case EIO:
            return "ошибка ввода-вывода";
        case EFBIG:
            return "файл слишком большой";
        case EINVAL:
            return "недопустимый аргумент";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case EPIPE:
            return "канал закрыт читающей стороной";
#ifdef EDQUOT
        case EDQUOT:
            return "превышена дисковая квота";
#endif
        default:
            return std::strerror(error);
    }
}

std::string systemReason(const std::error_code& error) {
    const std::error_condition condition = error.default_error_condition();
    if (condition.category() == std::generic_category()) return systemReason(condition.value());
    return error.message();
}

}  // namespace boardlink

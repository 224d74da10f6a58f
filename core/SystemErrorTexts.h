#pragma once
// The system's texts for the errors a device call meets: a note that carries
// one keeps room for the longest.
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>

namespace SystemErrorTexts {

inline QString text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

inline QStringList deviceErrors()
{
    QStringList texts;
    for (int error : {ENOENT, EACCES, EPERM, EIO, ENXIO, ENODEV, EBUSY, EAGAIN, EINVAL, ENOTTY, EFAULT, EINTR,
                      ENOMEM, ETIMEDOUT, EMFILE, ENFILE})
        texts << text(error);
    return texts;
}

}  // namespace SystemErrorTexts

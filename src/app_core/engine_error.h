#pragma once

#include <QString>
#include <stdexcept>

namespace vaskel {

// Every error the engine raises carries one complete Spanish message for the user.
class EngineError : public std::runtime_error {
public:
    explicit EngineError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString &message() const { return message_; }

private:
    QString message_;
};

// An input file was refused. Pages report it apart from every other failure.
class ValidationError : public EngineError {
public:
    using EngineError::EngineError;
};

// The encoder program could not be found.
class EncoderNotFoundError : public EngineError {
public:
    using EngineError::EngineError;
};

// The text to show for any error: an EngineError's own message, or the description
// that the library which raised it gives.
inline QString error_message(const std::exception &error)
{
    if (const auto *engine = dynamic_cast<const EngineError *>(&error))
        return engine->message();
    return QString::fromLocal8Bit(error.what());
}

}  // namespace vaskel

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

}  // namespace vaskel

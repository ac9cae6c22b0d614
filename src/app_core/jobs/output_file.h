#pragma once

#include <QString>
#include <QStringList>

namespace vaskel {

// What the end of a job may do to a file that is at the output's name by then.
enum class ExistingOutput {
    Keep,     // nobody agreed to replace one: a file there is kept and the job fails
    Replace,  // --force, or the user answered "Sí" to the overwrite question
};

// The output file of one job. The name is checked before anything starts; the
// encoder writes a temporary file beside it, in the same directory (so on the same
// file system), and only a job that succeeded moves that file to the name. A failed
// or cancelled job removes it and leaves whatever is at the name untouched, so the
// name never holds a broken file and a previous file is never lost to a failure.
class OutputFile {
public:
    // Checks an output name as the user gave it, before anything starts: it must be
    // a file name ("-" and an empty name are not), its directory must exist and be
    // writable, it must not be a directory, and it must not be the same file as any
    // of `inputs` (the same path once links are resolved, or the same device and
    // inode). Returns the absolute path; throws EngineError with a Spanish message.
    static QString check(const QString &output, const QStringList &inputs);

    // For an output name that has passed check().
    OutputFile(const QString &absolute_output, ExistingOutput existing);
    ~OutputFile();  // removes the temporary file unless it has been committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary file, empty, beside the output, and notes it in the
    // job's directory `job_dir` (when given) so that it goes with the directory if
    // the process dies. Throws EngineError when the directory cannot be written.
    void create_temporary(const QString &job_dir = QString());

    // The name to give the encoder: the temporary file's absolute path behind the
    // "file:" protocol prefix, so that nothing in it reads as an option or another
    // protocol.
    QString encoder_target() const;

    QString temporary_path() const { return temporary_; }
    QString final_path() const { return final_; }

    // Moves the finished temporary file to the output's name. Throws EngineError
    // when the encoder wrote nothing, when a file appeared at the name meanwhile and
    // may not be replaced (both files are kept; the message names both), or when the
    // move fails (the temporary file is removed).
    void commit();

    // Removes the temporary file, if there is one. Safe to call more than once.
    void discard();

private:
    QString final_;
    ExistingOutput existing_;
    QString temporary_;
    bool committed_ = false;
};

}  // namespace vaskel

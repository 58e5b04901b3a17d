#pragma once

// 3-D models converted by the assimp command. It reads and writes OBJ, STL and PLY here; nothing
// on this system reads or writes USD or Alembic, so those are refused with a clear sentence.

#include "convert/FileConverter.h"

namespace pellora::FileConverter {

// Whether a model of the (lower-case) extension can be read, or written, here.
bool canReadModel(const QString& ext);
bool canWriteModel(const QString& ext);

// "<stem>.<to>" beside the source (an OBJ without a material file). "Can't write <EXT> models"
// before anything is read; "This system can't read <EXT> models" for USD and Alembic sources;
// "Couldn't read <name>" when the model can't be loaded; "Needs assimp. Install it with: …" when
// the command is missing.
QString model(const QString& source, const QString& to);

}  // namespace pellora::FileConverter

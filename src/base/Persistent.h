// TPersistent and TFiler: objects that take each other's content and define stored properties.
#pragma once

#include <functional>
#include <string>

class TStream;

class TPersistent;
using TNotifyEvent = std::function<void(TPersistent* sender)>;
using TStreamProc = std::function<void(TStream& stream)>;

// Defines the raw-data properties that an object stores in a form; a reader or writer implements it.
class TFiler {
public:
  virtual ~TFiler() = default;
  // ReadData/WriteData may be empty; HasData says whether the property is to be written.
  virtual void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                                    bool hasData) = 0;
};

class TPersistent {
public:
  virtual ~TPersistent() = default;
  virtual const char* ClassName() const { return "TPersistent"; }
  // Takes the content of Source; the base asks Source to assign itself and raises
  // EConvertError "Cannot assign a <source class> to a <this class>" when it cannot.
  virtual void Assign(TPersistent* source);
  virtual void DefineProperties(TFiler&) {}

protected:
  virtual void AssignTo(TPersistent* dest);
};

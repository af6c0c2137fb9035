/*
 * Keeps typed parameters in a list with a read cursor that reads move forward and that copies and
 * assignments put back at the start.
 */
#include "ParamStream.h"

namespace VeltraCorelib {

ParamStream::ParamStream() : cursor_(params_.end()) {}

ParamStream::ParamStream(const ParamStream& other)
    : StreamBase(other), params_(other.params_), cursor_(params_.begin()) {}

ParamStream& ParamStream::operator=(const ParamStream& other) {
    if (this != &other) {
        params_ = other.params_;
    }
    // The cursor must point into this object's own list, never the source's.
    cursor_ = params_.begin();
    return *this;
}

ParamStream::~ParamStream() = default;

bool ParamStream::write(const Param& param) {
    if (param.code < Param::Bool || param.code > Param::WChar) {
        return false;
    }
    if (param.text.empty() && param.code != Param::String && param.code != Param::WString) {
        return false;
    }
    const bool wasEmpty = params_.empty();
    params_.push_back(param);
    // The cursor of an empty list is end() and stays end() after push_back, so it is moved to the
    // first Param here.
    if (wasEmpty) {
        cursor_ = params_.begin();
    }
    return true;
}

bool ParamStream::read(Param& param) {
    if (cursor_ == params_.end()) {
        return false;
    }
    param = *cursor_;
    ++cursor_;
    return true;
}

} // namespace VeltraCorelib

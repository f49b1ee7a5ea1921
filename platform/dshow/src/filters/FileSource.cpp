// The file source filter: probes the file and makes one pin per decodable stream.
#include "filters/FileSource.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

#include "filters/FileSourcePin.h"
#include "filters/LocalMediaInput.h"
#include "zp/ProcessCores.h"
#include "zp/crt.h"
#include "zp/dshow/Framework.h"

namespace zp::dshow {

FileSource::FileSource() : BaseFilter(CLSID_ZpFileSource, AM_FILTER_MISC_FLAGS_IS_SOURCE) {}

FileSource::~FileSource() {
    for (auto& pin : m_pins) pin->StopThread();
}

HRESULT FileSource::Create(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<FileSource>(outer, riid, ppv);
}

HRESULT FileSource::QueryFilterInterface(REFIID riid, void** ppv) {
    if (IsEqualGUID(riid, IID_IFileSourceFilter)) return com::GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return BaseFilter::QueryFilterInterface(riid, ppv);
}

int FileSource::GetPinCount() { return int(m_pins.size()); }

BasePin* FileSource::GetPin(int index) {
    return index >= 0 && index < int(m_pins.size()) ? m_pins[size_t(index)].get() : nullptr;
}

STDMETHODIMP FileSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
    if (!pszFileName) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_pins.empty()) return E_UNEXPECTED;  // one file per source filter
    std::u16string path(pszFileName);
    if (path.empty()) return E_INVALIDARG;
    std::string utf8 = zp::NativePath(path.c_str());
    struct stat st {};
    if (stat(utf8.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!S_ISREG(st.st_mode)) return VFW_E_INVALID_FILE_FORMAT;
    if (st.st_size == 0) return VFW_E_FILE_TOO_SHORT;

    av_log_set_level(AV_LOG_QUIET);
    // The first picture is decoded beside the analysis, on another core (FileSourcePin).
    std::unique_ptr<FirstPicture> first = zp::ProcessCores() > 1 ? FirstPicture::Start(utf8) : nullptr;
    AVFormatContext* probe = nullptr;
    if (OpenLocalMedia(&probe, utf8) < 0) return VFW_E_INVALID_FILE_FORMAT;
    int videoIndex = -1, audioIndex = -1;
    if (avformat_find_stream_info(probe, nullptr) >= 0) {
        videoIndex = av_find_best_stream(probe, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audioIndex = av_find_best_stream(probe, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // Cover pictures are not a video stream to play.
        if (videoIndex >= 0 && (probe->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC)) videoIndex = -1;
    } else {
        CloseLocalMedia(&probe);
        return VFW_E_INVALID_FILE_FORMAT;
    }

    // The analysed probe becomes the first pin's demuxer, so the file is analysed once less;
    // every further pin reads the file with a demuxer of its own.
    std::vector<std::unique_ptr<FileSourcePin>> pins;
    HRESULT firstError = VFW_E_UNSUPPORTED_STREAM;
    // Every pin counts media time from the start of the whole file, so its streams keep in step.
    const int64_t origin = probe->start_time;
    if (videoIndex >= 0) {
        auto pin = std::make_unique<FileSourcePin>(this, u"Video", true);
        HRESULT hr = pin->Open(utf8, videoIndex, std::exchange(probe, nullptr), origin, std::move(first));
        if (SUCCEEDED(hr)) pins.push_back(std::move(pin));
        else firstError = hr;
    }
    if (audioIndex >= 0) {
        auto pin = std::make_unique<FileSourcePin>(this, u"Audio", false);
        HRESULT hr = pin->Open(utf8, audioIndex, std::exchange(probe, nullptr), origin);
        if (SUCCEEDED(hr)) pins.push_back(std::move(pin));
        else if (pins.empty()) firstError = hr;
    }
    if (probe) CloseLocalMedia(&probe);
    if (pins.empty()) return firstError;
    m_pins = std::move(pins);
    m_path = path;
    return S_OK;
}

STDMETHODIMP FileSource::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
    if (!ppszFileName) return E_POINTER;
    *ppszFileName = nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_path.empty()) return E_FAIL;
    size_t bytes = (m_path.size() + 1) * sizeof(WCHAR);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, m_path.c_str(), bytes);
    *ppszFileName = copy;
    if (pmt) {
        std::memset(pmt, 0, sizeof(*pmt));
        pmt->majortype = MEDIATYPE_Stream;
    }
    return S_OK;
}

}  // namespace zp::dshow

// The DirectX Media Object interfaces: a media object with input and output streams, the buffers
// it reads and writes, and the in-place form of effects.
#pragma once

#include "objbase.h"
#include "strmif.h"
#include "mediaerr.h"

// A media object's stream type has the same layout as the filter graph's media type.
typedef AM_MEDIA_TYPE DMO_MEDIA_TYPE;

DEFINE_GUID(IID_IMediaBuffer, 0x59EFF8B9, 0x938C, 0x4A26, 0x82, 0xF2, 0x95, 0xCB, 0x84, 0xCD, 0xC8, 0x37);
DEFINE_GUID(IID_IMediaObject, 0xD8AD0F58, 0x5494, 0x4102, 0x97, 0xC5, 0xEC, 0x79, 0x8E, 0x59, 0xBC, 0xF4);
DEFINE_GUID(IID_IEnumDMO, 0x2C3CD98A, 0x2BFA, 0x4A53, 0x9C, 0x27, 0x52, 0x49, 0xBA, 0x64, 0xBA, 0x0F);
DEFINE_GUID(IID_IMediaObjectInPlace, 0x651B9AD0, 0x0FC7, 0x4AA9, 0x95, 0x38, 0xD8, 0x99, 0x31, 0x01, 0x07, 0x41);

// The two time bits say whether the rtTimestamp and rtTimelength passed to ProcessInput carry a
// value. Zero is itself a valid timestamp, so it cannot stand for "no time".
enum _DMO_INPUT_DATA_BUFFER_FLAGS {
    DMO_INPUT_DATA_BUFFERF_SYNCPOINT = 0x1,
    DMO_INPUT_DATA_BUFFERF_TIME = 0x2,
    DMO_INPUT_DATA_BUFFERF_TIMELENGTH = 0x4,
};

enum _DMO_OUTPUT_DATA_BUFFER_FLAGS {
    DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT = 0x1,
    DMO_OUTPUT_DATA_BUFFERF_TIME = 0x2,
    DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH = 0x4,
    // Set while the object can still produce output from input it already has, so the caller
    // repeats ProcessOutput before feeding more. The bit lies well above the other three and
    // combines with them in dwStatus.
    DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE = 0x01000000,
};

enum _DMO_INPUT_STATUS_FLAGS { DMO_INPUT_STATUSF_ACCEPT_DATA = 0x1 };

enum _DMO_INPUT_STREAM_INFO_FLAGS {
    DMO_INPUT_STREAMF_WHOLE_SAMPLES = 0x1,
    DMO_INPUT_STREAMF_SINGLE_SAMPLE_PER_BUFFER = 0x2,
    DMO_INPUT_STREAMF_FIXED_SAMPLE_SIZE = 0x4,
    // The object may keep a reference to an input buffer after ProcessInput returns, so the caller
    // must not refill that buffer until it is released.
    DMO_INPUT_STREAMF_HOLDS_BUFFERS = 0x8,
};

enum _DMO_OUTPUT_STREAM_INFO_FLAGS {
    DMO_OUTPUT_STREAMF_WHOLE_SAMPLES = 0x1,
    DMO_OUTPUT_STREAMF_SINGLE_SAMPLE_PER_BUFFER = 0x2,
    DMO_OUTPUT_STREAMF_FIXED_SAMPLE_SIZE = 0x4,
    DMO_OUTPUT_STREAMF_DISCARDABLE = 0x8,
    DMO_OUTPUT_STREAMF_OPTIONAL = 0x10,
};

// TEST_ONLY asks whether a type would be accepted and leaves the current one in place; CLEAR drops
// the type already set on the stream.
enum _DMO_SET_TYPE_FLAGS { DMO_SET_TYPEF_TEST_ONLY = 0x1, DMO_SET_TYPEF_CLEAR = 0x2 };

enum _DMO_PROCESS_OUTPUT_FLAGS { DMO_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER = 0x1 };

// ZERO tells an in-place effect that its input is silence, so it only has to generate what remains
// of earlier sound, such as a reverb tail.
enum _DMO_INPLACE_PROCESS_FLAGS { DMO_INPLACE_NORMAL = 0x0, DMO_INPLACE_ZERO = 0x1 };

enum _DMO_QUALITY_STATUS_FLAGS { DMO_QUALITY_STATUS_ENABLED = 0x1 };

// The length is the number of valid bytes, not the capacity, and may not exceed what GetMaxLength
// reports. A producer writes through the pointer and then calls SetLength, or the consumer goes on
// using the old length.
interface DECLSPEC_NOVTABLE IMediaBuffer : public IUnknown {
    STDMETHOD(SetLength)(DWORD cbLength) PURE;
    STDMETHOD(GetMaxLength)(DWORD* pcbMaxLength) PURE;
    STDMETHOD(GetBufferAndLength)(BYTE** ppBuffer, DWORD* pcbLength) PURE;
};
ZP_UUIDOF(IMediaBuffer, IID_IMediaBuffer);

// The caller supplies pBuffer, one element for each output stream; ProcessOutput fills in the
// rest. The two time fields count only when their bits are set in dwStatus.
typedef struct _DMO_OUTPUT_DATA_BUFFER {
    IMediaBuffer* pBuffer;
    DWORD dwStatus;
    REFERENCE_TIME rtTimestamp;
    REFERENCE_TIME rtTimelength;
} DMO_OUTPUT_DATA_BUFFER, *PDMO_OUTPUT_DATA_BUFFER;

// Types are set on the streams before data flows. The caller then alternates: ProcessInput while
// the stream accepts data, ProcessOutput until no buffer is marked incomplete. At the end of a
// stream, Discontinuity announces that no more input follows, so held data can be drained; Flush
// throws held data away instead.
interface DECLSPEC_NOVTABLE IMediaObject : public IUnknown {
    STDMETHOD(GetStreamCount)(DWORD* pcInputStreams, DWORD* pcOutputStreams) PURE;
    STDMETHOD(GetInputStreamInfo)(DWORD dwInputStreamIndex, DWORD* pdwFlags) PURE;
    STDMETHOD(GetOutputStreamInfo)(DWORD dwOutputStreamIndex, DWORD* pdwFlags) PURE;
    STDMETHOD(GetInputType)(DWORD dwInputStreamIndex, DWORD dwTypeIndex, DMO_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(GetOutputType)(DWORD dwOutputStreamIndex, DWORD dwTypeIndex, DMO_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(SetInputType)(DWORD dwInputStreamIndex, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) PURE;
    STDMETHOD(SetOutputType)(DWORD dwOutputStreamIndex, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) PURE;
    STDMETHOD(GetInputCurrentType)(DWORD dwInputStreamIndex, DMO_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(GetOutputCurrentType)(DWORD dwOutputStreamIndex, DMO_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(GetInputSizeInfo)(DWORD dwInputStreamIndex, DWORD* pcbSize, DWORD* pcbMaxLookahead,
                                DWORD* pcbAlignment) PURE;
    STDMETHOD(GetOutputSizeInfo)(DWORD dwOutputStreamIndex, DWORD* pcbSize, DWORD* pcbAlignment) PURE;
    STDMETHOD(GetInputMaxLatency)(DWORD dwInputStreamIndex, REFERENCE_TIME* prtMaxLatency) PURE;
    STDMETHOD(SetInputMaxLatency)(DWORD dwInputStreamIndex, REFERENCE_TIME rtMaxLatency) PURE;
    STDMETHOD(Flush)() PURE;
    STDMETHOD(Discontinuity)(DWORD dwInputStreamIndex) PURE;
    STDMETHOD(AllocateStreamingResources)() PURE;
    STDMETHOD(FreeStreamingResources)() PURE;
    STDMETHOD(GetInputStatus)(DWORD dwInputStreamIndex, DWORD* dwFlags) PURE;
    STDMETHOD(ProcessInput)(DWORD dwInputStreamIndex, IMediaBuffer* pBuffer, DWORD dwFlags,
                            REFERENCE_TIME rtTimestamp, REFERENCE_TIME rtTimelength) PURE;
    STDMETHOD(ProcessOutput)(DWORD dwFlags, DWORD cOutputBufferCount, DMO_OUTPUT_DATA_BUFFER* pOutputBuffers,
                             DWORD* pdwStatus) PURE;
    STDMETHOD(Lock)(LONG bLock) PURE;
};
ZP_UUIDOF(IMediaObject, IID_IMediaObject);

// Next fills parallel arrays of class ids and names; the name strings are task memory that the
// caller frees.
interface DECLSPEC_NOVTABLE IEnumDMO : public IUnknown {
    STDMETHOD(Next)(DWORD cItemsToFetch, CLSID* pCLSID, WCHAR** Names, DWORD* pcItemsFetched) PURE;
    STDMETHOD(Skip)(DWORD cItemsToSkip) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumDMO** ppEnum) PURE;
};
ZP_UUIDOF(IEnumDMO, IID_IEnumDMO);

// Process overwrites pData with the result, so the caller must copy the input first if it is still
// needed.
interface DECLSPEC_NOVTABLE IMediaObjectInPlace : public IUnknown {
    STDMETHOD(Process)(ULONG ulSize, BYTE* pData, REFERENCE_TIME refTimeStart, DWORD dwFlags) PURE;
    STDMETHOD(Clone)(IMediaObjectInPlace** ppMediaObject) PURE;
    STDMETHOD(GetLatency)(REFERENCE_TIME* pLatencyTime) PURE;
};
ZP_UUIDOF(IMediaObjectInPlace, IID_IMediaObjectInPlace);

// The streaming interfaces of the filter graph: filters, pins, media types, samples, allocators,
// clocks, seeking and the graph builder.
#pragma once

#include "objbase.h"
#include "objidl.h"
#include "wingdi.h"

// Declares the contracts by which filters are joined into a graph and media passes through it. The
// graph builder adds filters and connects their pins; connecting settles a media type and an
// allocator. Samples then travel downstream through IMemInputPin::Receive, while quality messages
// go upstream and events go to the graph. Times are in units of 100 ns, so 10,000,000 is one
// second. The order of methods in each interface fixes its method table, so inserting or
// reordering one breaks code built against the old order.
typedef LONGLONG REFERENCE_TIME;
typedef REFERENCE_TIME* LPREFERENCE_TIME;
typedef double REFTIME;
// Both handle types are pointer-sized integers, so a system handle must be cast when it is passed
// to the clock.
typedef DWORD_PTR HSEMAPHORE;
typedef DWORD_PTR HEVENT;

#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128
// The braced text form has 32 hex digits, 4 hyphens and 2 braces, which makes 38 characters, plus
// the terminator.
#define CHARS_IN_GUID 39

// The structure owns its format block and a reference in pUnk. Plain assignment copies only the
// pointers, leaving two owners of one block, so copies that outlive the source go through
// CopyMediaType.
typedef struct _AMMediaType {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    // Meaningful only when bFixedSizeSamples is set.
    ULONG lSampleSize;
    // Names the structure stored at pbFormat. Check it, and check that cbFormat is large enough,
    // before casting the pointer.
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
} AM_MEDIA_TYPE;

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

// Paused lies between the other two: a graph going from stopped to running passes through it,
// which lets renderers receive a first sample before the clock starts.
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

// cbBuffer does not include the cbPrefix bytes reserved in front of each buffer. Alignment applies
// to the start of the prefix, not to the data behind it.
typedef struct _AllocatorProperties {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

// The structures and interfaces below refer to one another by pointer, so the names must exist
// before the full definitions.
interface IPin;
interface IBaseFilter;
interface IFilterGraph;
interface IEnumPins;
interface IEnumFilters;
interface IEnumMediaTypes;
interface IReferenceClock;
interface IMediaSample;
interface IMemAllocator;

typedef struct _PinInfo {
    IBaseFilter* pFilter;  // holds a reference the caller releases
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

typedef struct _FilterInfo {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;  // holds a reference the caller releases, when set
} FILTER_INFO;

// From here to IID_IOverlay the identifiers differ only in Data1, so one wrong digit can turn an
// interface's id into another's.
DEFINE_GUID(IID_IPin, 0x56A86891, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IEnumPins, 0x56A86892, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IEnumFilters, 0x56A86893, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IBaseFilter, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IReferenceClock, 0x56A86897, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaFilter, 0x56A86899, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaSample, 0x56A8689A, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMemAllocator, 0x56A8689C, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMemInputPin, 0x56A8689D, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IMediaEventSink, 0x56A868A2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IQualityControl, 0x56A868A5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IFileSourceFilter, 0x56A868A6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IOverlay, 0x56A868A1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DEFINE_GUID(IID_IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IFilterGraph2, 0x36B73882, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IMediaSample2, 0x36B73884, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_GUID(IID_IAMFilterMiscFlags, 0x2DD74950, 0xA890, 0x11D1, 0xAB, 0xE8, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);

// Connect is called on the output pin, which offers a type to the other pin through
// ReceiveConnection; each side then holds a reference to its peer until Disconnect is called on
// both. EndOfStream, NewSegment and the flush calls travel downstream. BeginFlush makes the
// receiver reject samples and release blocked threads, and EndFlush must follow before data is
// accepted again.
interface DECLSPEC_NOVTABLE IPin : public IUnknown {
    STDMETHOD(Connect)(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(ReceiveConnection)(IPin* pConnector, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(Disconnect)() PURE;
    STDMETHOD(ConnectedTo)(IPin** pPin) PURE;
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(QueryPinInfo)(PIN_INFO* pInfo) PURE;
    STDMETHOD(QueryDirection)(PIN_DIRECTION* pPinDir) PURE;
    STDMETHOD(QueryId)(LPWSTR* Id) PURE;
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** ppEnum) PURE;
    STDMETHOD(QueryInternalConnections)(IPin** apPin, ULONG* nPin) PURE;
    STDMETHOD(EndOfStream)() PURE;
    STDMETHOD(BeginFlush)() PURE;
    STDMETHOD(EndFlush)() PURE;
    STDMETHOD(NewSegment)(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) PURE;
};
ZP_UUIDOF(IPin, IID_IPin);

// Next answers S_FALSE when it delivers fewer items than asked for, so a loop must compare with
// S_OK. Each pin delivered carries a reference that the caller releases.
interface DECLSPEC_NOVTABLE IEnumPins : public IUnknown {
    STDMETHOD(Next)(ULONG cPins, IPin** ppPins, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cPins) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumPins** ppEnum) PURE;
};
ZP_UUIDOF(IEnumPins, IID_IEnumPins);

// Each type delivered by Next is a separate allocation owned by the caller and is freed with
// DeleteMediaType, format block included.
interface DECLSPEC_NOVTABLE IEnumMediaTypes : public IUnknown {
    STDMETHOD(Next)(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cMediaTypes) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMediaTypes** ppEnum) PURE;
};
ZP_UUIDOF(IEnumMediaTypes, IID_IEnumMediaTypes);

// ConnectDirect joins exactly the two pins given, with no filter placed between them. A filter
// stays in the graph until RemoveFilter, whether or not its pins are connected.
interface DECLSPEC_NOVTABLE IFilterGraph : public IUnknown {
    STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) PURE;
    STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) PURE;
    STDMETHOD(EnumFilters)(IEnumFilters** ppEnum) PURE;
    STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) PURE;
    STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(Reconnect)(IPin* ppin) PURE;
    STDMETHOD(Disconnect)(IPin* ppin) PURE;
    STDMETHOD(SetDefaultSyncSource)() PURE;
};
ZP_UUIDOF(IFilterGraph, IID_IFilterGraph);

interface DECLSPEC_NOVTABLE IEnumFilters : public IUnknown {
    STDMETHOD(Next)(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cFilters) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFilters** ppEnum) PURE;
};
ZP_UUIDOF(IEnumFilters, IID_IEnumFilters);

// State changes may complete later than the call, which is why GetState takes a timeout. The
// tStart given to Run is the clock time of stream time zero: with tStart 50,000,000, a sample
// stamped 10,000,000 is due at clock time 60,000,000.
interface DECLSPEC_NOVTABLE IMediaFilter : public IPersist {
    STDMETHOD(Stop)() PURE;
    STDMETHOD(Pause)() PURE;
    STDMETHOD(Run)(REFERENCE_TIME tStart) PURE;
    STDMETHOD(GetState)(DWORD dwMilliSecsTimeout, FILTER_STATE* State) PURE;
    STDMETHOD(SetSyncSource)(IReferenceClock* pClock) PURE;
    STDMETHOD(GetSyncSource)(IReferenceClock** pClock) PURE;
};
ZP_UUIDOF(IMediaFilter, IID_IMediaFilter);

// JoinFilterGraph passes a null graph when the filter leaves. The filter keeps the graph pointer
// without adding a reference, because the graph already references the filter and a cycle would
// keep both alive.
interface DECLSPEC_NOVTABLE IBaseFilter : public IMediaFilter {
    STDMETHOD(EnumPins)(IEnumPins** ppEnum) PURE;
    STDMETHOD(FindPin)(LPCWSTR Id, IPin** ppPin) PURE;
    STDMETHOD(QueryFilterInfo)(FILTER_INFO* pInfo) PURE;
    STDMETHOD(JoinFilterGraph)(IFilterGraph* pGraph, LPCWSTR pName) PURE;
    STDMETHOD(QueryVendorInfo)(LPWSTR* pVendorInfo) PURE;
};
ZP_UUIDOF(IBaseFilter, IID_IBaseFilter);

// AdviseTime signals the event once, at baseTime + streamTime; AdvisePeriodic releases the
// semaphore again every period. The cookie is needed to cancel a request with Unadvise, which must
// happen before the handle is closed.
interface DECLSPEC_NOVTABLE IReferenceClock : public IUnknown {
    STDMETHOD(GetTime)(REFERENCE_TIME* pTime) PURE;
    STDMETHOD(AdviseTime)(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent, DWORD_PTR* pdwAdviseCookie) PURE;
    STDMETHOD(AdvisePeriodic)(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                              DWORD_PTR* pdwAdviseCookie) PURE;
    STDMETHOD(Unadvise)(DWORD_PTR dwAdviseCookie) PURE;
};
ZP_UUIDOF(IReferenceClock, IID_IReferenceClock);

// GetSize is the buffer's capacity and GetActualDataLength the part holding data. The Is methods
// answer S_OK for yes and S_FALSE for no, so SUCCEEDED cannot tell them apart. Releasing the last
// reference returns the sample to its allocator, so a filter that keeps one too long can starve
// the producer.
interface DECLSPEC_NOVTABLE IMediaSample : public IUnknown {
    STDMETHOD(GetPointer)(BYTE** ppBuffer) PURE;
    STDMETHOD_(LONG, GetSize)() PURE;
    STDMETHOD(GetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
    STDMETHOD(SetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
    STDMETHOD(IsSyncPoint)() PURE;
    STDMETHOD(SetSyncPoint)(BOOL bIsSyncPoint) PURE;
    STDMETHOD(IsPreroll)() PURE;
    STDMETHOD(SetPreroll)(BOOL bIsPreroll) PURE;
    STDMETHOD_(LONG, GetActualDataLength)() PURE;
    STDMETHOD(SetActualDataLength)(LONG length) PURE;
    STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** ppMediaType) PURE;
    STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* pMediaType) PURE;
    STDMETHOD(IsDiscontinuity)() PURE;
    STDMETHOD(SetDiscontinuity)(BOOL bDiscontinuity) PURE;
    STDMETHOD(GetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) PURE;
    STDMETHOD(SetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) PURE;
};
typedef IMediaSample* LPMEDIASAMPLE;
ZP_UUIDOF(IMediaSample, IID_IMediaSample);

enum tagAM_SAMPLE_PROPERTY_FLAGS {
    AM_SAMPLE_SPLICEPOINT = 0x1,
    AM_SAMPLE_PREROLL = 0x2,
    AM_SAMPLE_DATADISCONTINUITY = 0x4,
    AM_SAMPLE_TYPECHANGED = 0x8,
    // Start and stop validity are separate bits, this one and STOPVALID, because a sample may have
    // a known start but no known end.
    AM_SAMPLE_TIMEVALID = 0x10,
    AM_SAMPLE_TIMEDISCONTINUITY = 0x40,
    AM_SAMPLE_FLUSH_ON_PAUSE = 0x80,
    AM_SAMPLE_STOPVALID = 0x100,
    AM_SAMPLE_ENDOFSTREAM = 0x200,
};

// Mirrors the individual getters and setters of IMediaSample in one block. cbData holds the size
// of the structure.
typedef struct tagAM_SAMPLE2_PROPERTIES {
    DWORD cbData;
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags;
    LONG lActual;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
} AM_SAMPLE2_PROPERTIES;

// Moves many properties in one call instead of one call each. The byte count lets a caller
// exchange only the leading part of the structure.
interface DECLSPEC_NOVTABLE IMediaSample2 : public IMediaSample {
    STDMETHOD(GetProperties)(DWORD cbProperties, BYTE* pbProperties) PURE;
    STDMETHOD(SetProperties)(DWORD cbProperties, const BYTE* pbProperties) PURE;
};
ZP_UUIDOF(IMediaSample2, IID_IMediaSample2);

#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
#define AM_GBF_NOWAIT 4
#define AM_GBF_NODDSURFACELOCK 8

// The order is SetProperties, Commit, GetBuffer, Decommit; sizes cannot change while committed.
// pActual may differ from the request, so the caller checks it. GetBuffer waits for a free buffer
// unless AM_GBF_NOWAIT is given, and Decommit wakes waiting threads with a failure, which lets a
// stopping filter end its streaming thread.
interface DECLSPEC_NOVTABLE IMemAllocator : public IUnknown {
    STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) PURE;
    STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* pProps) PURE;
    STDMETHOD(Commit)() PURE;
    STDMETHOD(Decommit)() PURE;
    STDMETHOD(GetBuffer)(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime, DWORD dwFlags) PURE;
    STDMETHOD(ReleaseBuffer)(IMediaSample* pBuffer) PURE;
};
ZP_UUIDOF(IMemAllocator, IID_IMemAllocator);

// During connection the output pin asks for an allocator and its requirements, then announces its
// choice with NotifyAllocator. With bReadOnly set, the receiver must not modify the samples in
// place. Receive may block, so a caller can ask ReceiveCanBlock whether it needs a thread of its
// own.
interface DECLSPEC_NOVTABLE IMemInputPin : public IUnknown {
    STDMETHOD(GetAllocator)(IMemAllocator** ppAllocator) PURE;
    STDMETHOD(NotifyAllocator)(IMemAllocator* pAllocator, BOOL bReadOnly) PURE;
    STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* pProps) PURE;
    STDMETHOD(Receive)(IMediaSample* pSample) PURE;
    STDMETHOD(ReceiveMultiple)(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) PURE;
    STDMETHOD(ReceiveCanBlock)() PURE;
};
ZP_UUIDOF(IMemInputPin, IID_IMemInputPin);

// Unlike ConnectDirect, Connect may insert intermediate filters to make the two pins fit, and
// Render continues until the stream reaches a renderer.
interface DECLSPEC_NOVTABLE IGraphBuilder : public IFilterGraph {
    STDMETHOD(Connect)(IPin* ppinOut, IPin* ppinIn) PURE;
    STDMETHOD(Render)(IPin* ppinOut) PURE;
    STDMETHOD(RenderFile)(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) PURE;
    STDMETHOD(AddSourceFilter)(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) PURE;
    STDMETHOD(SetLogFile)(DWORD_PTR hFile) PURE;
    STDMETHOD(Abort)() PURE;
    STDMETHOD(ShouldOperationContinue)() PURE;
};
ZP_UUIDOF(IGraphBuilder, IID_IGraphBuilder);

// ReconnectEx adds a media type to Reconnect, so the pins can be joined again with a chosen
// format.
interface DECLSPEC_NOVTABLE IFilterGraph2 : public IGraphBuilder {
    STDMETHOD(AddSourceFilterForMoniker)(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                         IBaseFilter** ppFilter) PURE;
    STDMETHOD(ReconnectEx)(IPin* ppin, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(RenderEx)(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) PURE;
};
ZP_UUIDOF(IFilterGraph2, IID_IFilterGraph2);

// The two low bits form one mode number, not separate flags, so mask before comparing. For
// example, 0x5 & 0x3 gives 0x1, absolute positioning, and the remaining 0x4 asks for a key frame.
// Testing only bit 0x1 would also match the incremental mode, 0x3.
typedef enum AM_SEEKING_SeekingFlags {
    AM_SEEKING_NoPositioning = 0x0,
    AM_SEEKING_AbsolutePositioning = 0x1,
    AM_SEEKING_RelativePositioning = 0x2,
    AM_SEEKING_IncrementalPositioning = 0x3,
    AM_SEEKING_PositioningBitsMask = 0x3,
    AM_SEEKING_SeekToKeyFrame = 0x4,
    AM_SEEKING_ReturnTime = 0x8,
    AM_SEEKING_Segment = 0x10,
    AM_SEEKING_NoFlush = 0x20,
} AM_SEEKING_SEEKING_FLAGS;

typedef enum AM_SEEKING_SeekingCapabilities {
    AM_SEEKING_CanSeekAbsolute = 0x1,
    AM_SEEKING_CanSeekForwards = 0x2,
    AM_SEEKING_CanSeekBackwards = 0x4,
    AM_SEEKING_CanGetCurrentPos = 0x8,
    AM_SEEKING_CanGetStopPos = 0x10,
    AM_SEEKING_CanGetDuration = 0x20,
    AM_SEEKING_CanPlayBackwards = 0x40,
    AM_SEEKING_CanDoSegments = 0x80,
    AM_SEEKING_Source = 0x100,
} AM_SEEKING_SEEKING_CAPABILITIES;

// Positions are in the current time format, so the same number means something else after
// SetTimeFormat. SetPositions takes separate flags for the current and stop positions, and each
// pointer is also an output when AM_SEEKING_ReturnTime is set. CheckCapabilities writes back the
// subset that is supported.
interface DECLSPEC_NOVTABLE IMediaSeeking : public IUnknown {
    STDMETHOD(GetCapabilities)(DWORD* pCapabilities) PURE;
    STDMETHOD(CheckCapabilities)(DWORD* pCapabilities) PURE;
    STDMETHOD(IsFormatSupported)(const GUID* pFormat) PURE;
    STDMETHOD(QueryPreferredFormat)(GUID* pFormat) PURE;
    STDMETHOD(GetTimeFormat)(GUID* pFormat) PURE;
    STDMETHOD(IsUsingTimeFormat)(const GUID* pFormat) PURE;
    STDMETHOD(SetTimeFormat)(const GUID* pFormat) PURE;
    STDMETHOD(GetDuration)(LONGLONG* pDuration) PURE;
    STDMETHOD(GetStopPosition)(LONGLONG* pStop) PURE;
    STDMETHOD(GetCurrentPosition)(LONGLONG* pCurrent) PURE;
    STDMETHOD(ConvertTimeFormat)(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) PURE;
    STDMETHOD(SetPositions)(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) PURE;
    STDMETHOD(GetPositions)(LONGLONG* pCurrent, LONGLONG* pStop) PURE;
    STDMETHOD(GetAvailable)(LONGLONG* pEarliest, LONGLONG* pLatest) PURE;
    STDMETHOD(SetRate)(double dRate) PURE;
    STDMETHOD(GetRate)(double* pdRate) PURE;
    STDMETHOD(GetPreroll)(LONGLONG* pllPreroll) PURE;
};
ZP_UUIDOF(IMediaSeeking, IID_IMediaSeeking);

typedef enum { Famine = 0, Flood = 1 } QualityMessageType;
// Proportion is in thousandths: 1000 keeps the present rate and 500 asks for half the data. A
// positive Late means the sample arrived after its time.
typedef struct {
    QualityMessageType Type;
    LONG Proportion;
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
} Quality;

// Notify normally travels upstream, from the renderer towards the filter that can drop or add
// data; SetSink redirects the messages to another object.
interface DECLSPEC_NOVTABLE IQualityControl : public IUnknown {
    STDMETHOD(Notify)(IBaseFilter* pSelf, Quality q) PURE;
    STDMETHOD(SetSink)(IQualityControl* piqc) PURE;
};
ZP_UUIDOF(IQualityControl, IID_IQualityControl);

enum _AM_FILTER_MISC_FLAGS { AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1, AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2 };

// The flags are the return value itself, not an HRESULT, so success and failure macros do not
// apply.
interface DECLSPEC_NOVTABLE IAMFilterMiscFlags : public IUnknown {
    STDMETHOD_(ULONG, GetMiscFlags)() PURE;
};
ZP_UUIDOF(IAMFilterMiscFlags, IID_IAMFilterMiscFlags);

// Filters report events (EC_ codes) to the graph through this interface.
interface DECLSPEC_NOVTABLE IMediaEventSink : public IUnknown {
    STDMETHOD(Notify)(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) PURE;
};
ZP_UUIDOF(IMediaEventSink, IID_IMediaEventSink);

// GetCurFile returns the name in task memory that the caller frees.
interface DECLSPEC_NOVTABLE IFileSourceFilter : public IUnknown {
    STDMETHOD(Load)(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) PURE;
};
ZP_UUIDOF(IFileSourceFilter, IID_IFileSourceFilter);

// KeyType selects the fields that count: CK_INDEX uses PaletteIndex, while CK_RGB uses the range
// from LowColorValue to HighColorValue. A single colour has both limits equal.
typedef struct tagCOLORKEY {
    DWORD KeyType;
    DWORD PaletteIndex;
    COLORREF LowColorValue;
    COLORREF HighColorValue;
} COLORKEY;
#define CK_NOCOLORKEY 0x0
#define CK_INDEX 0x1
#define CK_RGB 0x2

// Declared by name only, which is enough because Advise takes a pointer to it.
interface IOverlayNotify;
interface DECLSPEC_NOVTABLE IOverlay : public IUnknown {
    STDMETHOD(GetPalette)(DWORD* pdwColors, PALETTEENTRY** ppPalette) PURE;
    STDMETHOD(SetPalette)(DWORD dwColors, PALETTEENTRY* pPalette) PURE;
    STDMETHOD(GetDefaultColorKey)(COLORKEY* pColorKey) PURE;
    STDMETHOD(GetColorKey)(COLORKEY* pColorKey) PURE;
    STDMETHOD(SetColorKey)(COLORKEY* pColorKey) PURE;
    STDMETHOD(GetWindowHandle)(HWND* pHwnd) PURE;
    STDMETHOD(GetClipList)(RECT* pSourceRect, RECT* pDestinationRect, RGNDATA** ppRgnData) PURE;
    STDMETHOD(GetVideoPosition)(RECT* pSourceRect, RECT* pDestinationRect) PURE;
    STDMETHOD(Advise)(IOverlayNotify* pOverlayNotify, DWORD dwInterests) PURE;
    STDMETHOD(Unadvise)() PURE;
};
ZP_UUIDOF(IOverlay, IID_IOverlay);

// Media type helpers (the framework's own): free and copy the format block of a media type, and
// create or delete a whole media type on the task allocator.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees the structure as well as its format block, so it must not be given a type on the stack or
// embedded in another structure; FreeMediaType is for those.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
// Pairs with DeleteMediaType, since the structure and its format block are both allocated.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc);

// Merit of a filter class: intelligent connection tries higher merit first and never uses
// classes at or below MERIT_DO_NOT_USE.
enum {
    MERIT_PREFERRED = 0x800000,
    MERIT_NORMAL = 0x600000,
    MERIT_UNLIKELY = 0x400000,
    // Both compressor values below are smaller, 0x100000 and 0x100050 against 0x200000, so
    // automatic connection passes over those classes and they must be added explicitly.
    MERIT_DO_NOT_USE = 0x200000,
    MERIT_SW_COMPRESSOR = 0x100000,
    MERIT_HW_COMPRESSOR = 0x100050,
};

// JPEG reader and writer over libjpeg. Data comes through our own source and destination
// managers over the engine's file layer, so path rules and file locking are the engine's.
// libjpeg's fatal errors reach jpegErrorExit, which prints and logs the library's message
// and jumps back to the call that started the work; those calls keep only plain data (in
// one heap record) so the jump skips no destructor. A file whose data ends before its
// picture does is damaged too: the two warnings libjpeg gives for it are fatal while
// reading, and a file too short for its first scan is refused before anything is sized.
#include "graphics/jpeg_codec.h"

#include "graphics/image_reading.h"
#include "platform/files.h"
#include "runtime/error_log.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace tdl {

namespace {

constexpr size_t JPEG_IO_CHUNK = 4096;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    // Reading only: the standard manager's message routine; whether every scanline has been
    // read; whether the source reached the end of the data (it then gives an end marker).
    void (*standardEmit)(j_common_ptr, int);
    bool pictureRead;
    bool dataEnded;
};

void jpegErrorExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    (*cinfo->err->output_message)(cinfo); // the library's text on stderr, as before
    char line[JMSG_LENGTH_MAX + 16];
    std::snprintf(line, sizeof line, "JPEG: %s\n", message);
    appendErrorLog(line);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings go to the standard manager, except while the picture is being read: a marker
// (ours at the end of the data included) cutting the entropy-coded data short is an error,
// for libjpeg would go on with zeros for the rest of the picture; the end of the data is
// only noted, because the bit reader fetches ahead past the last block of a scan, and
// judged where the reader knows whether scan data was still due.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level < 0 && !err->pictureRead) {
        if (cinfo->err->msg_code == JWRN_HIT_MARKER) (*cinfo->err->error_exit)(cinfo);
        if (cinfo->err->msg_code == JWRN_JPEG_EOF) {
            err->dataEnded = true;
            return;
        }
    }
    err->standardEmit(cinfo, level);
}

// Fails the read, with libjpeg's message for data ending early, when the data has ended.
void refuseWhenDataEnded(j_decompress_ptr cinfo) {
    if (reinterpret_cast<JpegErrorManager*>(cinfo->err)->dataEnded) ERREXIT(cinfo, JWRN_JPEG_EOF);
}

// The fewest bits the entropy-coded data of the first scan (the one jpeg_read_header stops
// at) can take. With Huffman coding every block of a sequential scan takes a DC code and
// an AC code (end of block, or a coefficient) of at least one bit each, and every block of
// a progressive DC scan at least one bit; a progressive AC scan can cover thousands of
// blocks with a few bits, so it has no such floor. Edge blocks that only pad an interleaved
// scan's MCUs are not counted.
int64_t firstScanMinimumBits(const jpeg_decompress_struct& cinfo) {
    const int64_t bitsPerBlock = cinfo.progressive_mode ? (cinfo.Ss == 0 ? 1 : 0) : 2;
    int64_t blocks = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i)
        blocks += static_cast<int64_t>(cinfo.cur_comp_info[i]->width_in_blocks) *
                  cinfo.cur_comp_info[i]->height_in_blocks;
    return blocks * bitsPerBlock;
}

// Source manager reading through a FileReader in chunks.
struct JpegSource {
    jpeg_source_mgr pub;
    FileReader* reader;
    JOCTET buffer[JPEG_IO_CHUNK];
};

void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    int64_t n = imageBytesLeft(*src->reader);
    if (n > static_cast<int64_t>(JPEG_IO_CHUNK)) n = JPEG_IO_CHUNK;
    if (n == 0) {
        // The data ended early: as libjpeg's own file source does, warn and end the image.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    } else if (!readImageBytes(*src->reader, src->buffer, n)) {
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0) return;
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        sourceFill(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

struct JpegReadJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    JpegSource source;
    FileReader reader;
    uint8_t* pixels;
};

void endReadJob(JpegReadJob* job) {
    jpeg_destroy_decompress(&job->cinfo);
    fileReaderClose(job->reader);
    std::free(job->pixels);
    std::free(job);
}

// Destination manager writing to a platform file in chunks.
struct JpegDestination {
    jpeg_destination_mgr pub;
    PlatformFile file;
    JOCTET buffer[JPEG_IO_CHUNK];
};

void destinationInit(j_compress_ptr cinfo) {
    auto* dst = reinterpret_cast<JpegDestination*>(cinfo->dest);
    dst->pub.next_output_byte = dst->buffer;
    dst->pub.free_in_buffer = JPEG_IO_CHUNK;
}

boolean destinationEmpty(j_compress_ptr cinfo) {
    auto* dst = reinterpret_cast<JpegDestination*>(cinfo->dest);
    if (!writeToFile(dst->file, dst->buffer, JPEG_IO_CHUNK)) ERREXIT(cinfo, JERR_FILE_WRITE);
    dst->pub.next_output_byte = dst->buffer;
    dst->pub.free_in_buffer = JPEG_IO_CHUNK;
    return TRUE;
}

void destinationTerm(j_compress_ptr cinfo) {
    auto* dst = reinterpret_cast<JpegDestination*>(cinfo->dest);
    const size_t n = JPEG_IO_CHUNK - dst->pub.free_in_buffer;
    if (n > 0 && !writeToFile(dst->file, dst->buffer, static_cast<int64_t>(n)))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct JpegWriteJob {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    JpegDestination destination;
    uint8_t* rowData;
};

// Frees the job; with commit the written file takes the old one's place, otherwise the old
// file stays. True when committed.
bool endWriteJob(JpegWriteJob* job, bool commit = false) {
    jpeg_destroy_compress(&job->cinfo);
    const bool committed = commit && commitFileReplacement(job->destination.file);
    closeFile(job->destination.file);
    std::free(job->rowData);
    std::free(job);
    return committed;
}

} // namespace

bool readJpegFile(const char* fileName, int32_t& width, int32_t& height, int32_t& components,
                  uint8_t*& pixels) {
    if (fileName == nullptr || isMemoryFileName(fileName)) return false;
    JpegReadJob* const job = static_cast<JpegReadJob*>(std::calloc(1, sizeof(JpegReadJob)));
    if (job == nullptr) return false;
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = jpegErrorExit;
    job->err.standardEmit = job->err.pub.emit_message;
    job->err.pub.emit_message = jpegEmitMessage;
    if (setjmp(job->err.jump)) {
        endReadJob(job);
        return false;
    }
    jpeg_create_decompress(&job->cinfo);
    if (!fileReaderOpen(job->reader, fileName)) {
        endReadJob(job);
        return false;
    }
    // Every JPEG starts with the start-of-image marker; anything else is refused here, before
    // libjpeg sees it, so another format's file is a quiet false (the loaders try BMP, PNG
    // and JPEG in turn on every image). The two bytes are the source's first ones.
    if (!readImageBytes(job->reader, job->source.buffer, 2) || job->source.buffer[0] != 0xFF ||
        job->source.buffer[1] != 0xD8) {
        endReadJob(job);
        return false;
    }
    job->source.pub.next_input_byte = job->source.buffer;
    job->source.pub.bytes_in_buffer = 2;
    job->source.reader = &job->reader;
    job->source.pub.init_source = sourceInit;
    job->source.pub.fill_input_buffer = sourceFill;
    job->source.pub.skip_input_data = sourceSkip;
    job->source.pub.resync_to_restart = jpeg_resync_to_restart;
    job->source.pub.term_source = sourceTerm;
    job->cinfo.src = &job->source.pub;

    jpeg_read_header(&job->cinfo, TRUE);
    refuseWhenDataEnded(&job->cinfo); // inside the headers
    // Arithmetic-coded files are refused, as the reader's libjpeg release always did: their
    // data may legally stop at a marker and stand for zeros, so a few hundred bytes can state
    // a picture of any size and no length of the file bounds the decode.
    if (job->cinfo.arith_code) ERREXIT(&job->cinfo, JERR_ARITH_NOTIMPL);
    if (!imageSizeAcceptedFor(fileName, job->cinfo.image_width, job->cinfo.image_height)) {
        endReadJob(job);
        return false;
    }
    // Data that cannot hold the first scan's blocks must end inside the picture; refused
    // here, with libjpeg's message for it, before any buffer of the stated size exists.
    const int64_t bytesLeft =
        static_cast<int64_t>(job->source.pub.bytes_in_buffer) + imageBytesLeft(job->reader);
    if (firstScanMinimumBits(job->cinfo) > bytesLeft * 8) ERREXIT(&job->cinfo, JWRN_JPEG_EOF);
    job->cinfo.do_fancy_upsampling = FALSE;
    // Four-component files come as CMYK, YCCK converted by libjpeg.
    const bool fourComponents =
        job->cinfo.jpeg_color_space == JCS_CMYK || job->cinfo.jpeg_color_space == JCS_YCCK;
    if (fourComponents) job->cinfo.out_color_space = JCS_CMYK;
    // A file of several scans (progressive ones) is read whole here: data that ended before
    // its end marker ended before scans that were due.
    jpeg_start_decompress(&job->cinfo);
    refuseWhenDataEnded(&job->cinfo);

    const int64_t w = job->cinfo.output_width;
    const int64_t h = job->cinfo.output_height;
    const int64_t c = job->cinfo.output_components;
    if (!imageSizeAllowed(w, h) || c < 1 || c > 4 || w == 0 || h == 0) {
        endReadJob(job);
        return false;
    }
    job->pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w * h * c)));
    if (job->pixels == nullptr) {
        endReadJob(job);
        return false;
    }
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        JSAMPROW row = job->pixels + static_cast<int64_t>(job->cinfo.output_scanline) * w * c;
        jpeg_read_scanlines(&job->cinfo, &row, 1);
    }
    // Every row is whole; an end marker missing after them harms none, and is reported as
    // the standard manager does.
    job->err.pictureRead = true;
    if (job->err.dataEnded) WARNMS(&job->cinfo, JWRN_JPEG_EOF);
    jpeg_finish_decompress(&job->cinfo);
    // Files with the Adobe marker (the common writers' form) store CMYK inverted, 255 for no
    // ink; others are turned into that form.
    if (fourComponents && c == 4 && !job->cinfo.saw_Adobe_marker)
        for (int64_t i = 0; i < w * h * 4; ++i)
            job->pixels[i] = static_cast<uint8_t>(255 - job->pixels[i]);

    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    components = static_cast<int32_t>(c);
    pixels = job->pixels;
    job->pixels = nullptr;
    endReadJob(job);
    return true;
}

bool loadJpegImage(ImageBuffer& image, const char* fileName) {
    int32_t width = 0, height = 0, components = 0;
    uint8_t* decoded = nullptr;
    if (!readJpegFile(fileName, width, height, components, decoded)) return false;
    ByteBlock block(decoded);
    if (components != 1 && components != 3 && components != 4) {
        char line[64];
        std::snprintf(line, sizeof line, "JPEG: Channels: %d not supported!\n", components);
        appendErrorLog(line);
        return false;
    }
    if (!resizeImageBuffer(image, width, height)) return false;
    image.hasAlpha = 0;
    const int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = decoded + i * components;
        uint8_t* o = image.pixels + i * 4;
        if (components == 1) {
            o[0] = o[1] = o[2] = p[0];
        } else if (components == 3) {
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
        } else { // inverted CMYK: each colour is its ink-free level times K's, rounded
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<uint8_t>((p[k] * p[3] + 127) / 255);
        }
        o[3] = 255;
    }
    return true;
}

bool writeJpegFile(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height) {
    if (fileName == nullptr || isMemoryFileName(fileName)) return false;
    if (pixels == nullptr || !imageSizeAllowed(width, height)) return false;
    JpegWriteJob* const job = static_cast<JpegWriteJob*>(std::calloc(1, sizeof(JpegWriteJob)));
    if (job == nullptr) return false;
    job->destination.file = beginFileReplacement(fileName);
    if (!job->destination.file) {
        std::free(job);
        return false;
    }
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = jpegErrorExit;
    if (setjmp(job->err.jump)) {
        endWriteJob(job);
        return false;
    }
    jpeg_create_compress(&job->cinfo);
    job->destination.pub.init_destination = destinationInit;
    job->destination.pub.empty_output_buffer = destinationEmpty;
    job->destination.pub.term_destination = destinationTerm;
    job->cinfo.dest = &job->destination.pub;

    const int64_t rowBytes = static_cast<int64_t>(width) * 3;
    job->rowData = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rowBytes * height + 1)));
    if (job->rowData == nullptr) {
        endWriteJob(job);
        return false;
    }
    job->cinfo.image_width = static_cast<JDIMENSION>(width);
    job->cinfo.image_height = static_cast<JDIMENSION>(height);
    job->cinfo.input_components = 3;
    job->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&job->cinfo);
    jpeg_set_quality(&job->cinfo, 80, TRUE);
    jpeg_start_compress(&job->cinfo, TRUE); // an empty image fails here through the error exit

    const int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        job->rowData[i * 3 + 0] = pixels[i * 4 + 2];
        job->rowData[i * 3 + 1] = pixels[i * 4 + 1];
        job->rowData[i * 3 + 2] = pixels[i * 4 + 0];
    }
    while (job->cinfo.next_scanline < job->cinfo.image_height) {
        JSAMPROW row = job->rowData + static_cast<int64_t>(job->cinfo.next_scanline) * rowBytes;
        jpeg_write_scanlines(&job->cinfo, &row, 1);
    }
    jpeg_finish_compress(&job->cinfo);
    return endWriteJob(job, true);
}

} // namespace tdl

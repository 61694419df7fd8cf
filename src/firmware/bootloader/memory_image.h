// A sparse memory image: the bytes an Intel HEX file places, by address. The boot loader
// writes whole pages, so the image also cuts itself into page-aligned blocks whose bytes
// outside the file keep the erased value 0xFF.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <map>

struct MemoryBlock {
    quint32 address;
    QByteArray bytes;
};

class MemoryImage
{
public:
    // Later bytes replace earlier ones at the same address.
    void write(quint32 address, QByteArrayView bytes);

    bool isEmpty() const { return m_runs.empty(); }
    // One past the highest address that holds a byte; 0 when empty.
    quint64 end() const;

    // The pages of pageBytes that hold data, joined into blocks that never cross a
    // chunkBytes boundary (chunkBytes a multiple of pageBytes, both powers of two).
    QList<MemoryBlock> pageBlocks(quint32 pageBytes, quint32 chunkBytes) const;

private:
    void copyInto(MemoryBlock &block) const;

    std::map<quint64, QByteArray> m_runs; // contiguous, neither overlapping nor touching
};

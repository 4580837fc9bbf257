#include "platform/file_systems.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <linux/magic.h>

namespace fh {
namespace {

// The kernel does not export these three with the others.
constexpr uint64_t CONFIGFS_MAGIC = 0x62656570;
constexpr uint64_t FUSECTL_MAGIC = 0x65735543;
constexpr uint64_t MQUEUE_MAGIC = 0x19800202;

constexpr uint64_t PSEUDO_MAGICS[] = {
        PROC_SUPER_MAGIC,     SYSFS_MAGIC,           DEVPTS_SUPER_MAGIC,
        CGROUP_SUPER_MAGIC,   CGROUP2_SUPER_MAGIC,   DEBUGFS_MAGIC,
        TRACEFS_MAGIC,        SECURITYFS_MAGIC,      PSTOREFS_MAGIC,
        BPF_FS_MAGIC,         CONFIGFS_MAGIC,        FUSECTL_MAGIC,
        MQUEUE_MAGIC,         HUGETLBFS_MAGIC,       AUTOFS_SUPER_MAGIC,
        BINFMTFS_MAGIC,       SELINUX_MAGIC,         SMACK_MAGIC,
        AAFS_MAGIC,           EFIVARFS_MAGIC,        NSFS_MAGIC,
        RDTGROUP_SUPER_MAGIC, USBDEVICE_SUPER_MAGIC, OPENPROM_SUPER_MAGIC,
        BINDERFS_SUPER_MAGIC,
};

constexpr uint64_t SHARED_MAGICS[] = {
        NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC, CIFS_SUPER_MAGIC,  SMB2_SUPER_MAGIC,
        FUSE_SUPER_MAGIC, V9FS_MAGIC,      CEPH_SUPER_MAGIC,  CODA_SUPER_MAGIC,
        AFS_SUPER_MAGIC,  AFS_FS_MAGIC,    OCFS2_SUPER_MAGIC,
};

uint64_t magic_of(const struct statfs& fs)
{
    // Type numbers are 32 bits; f_type is a signed long.
    return static_cast<uint64_t>(static_cast<uint32_t>(fs.f_type));
}

// devtmpfs (/dev) is a tmpfs underneath and gives tmpfs's type number, as
// /dev/shm and /tmp do: only the mount table tells it by name.
bool mounted_as_devtmpfs(dev_t device)
{
    FILE* table = fopen("/proc/self/mountinfo", "re");
    if (table == nullptr) {
        return false;
    }
    bool devtmpfs = false;
    char line[4096];
    while (!devtmpfs && fgets(line, sizeof line, table) != nullptr) {
        // "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [FIELDS...] - TYPE SOURCE OPTIONS"
        unsigned major_number = 0, minor_number = 0;
        const char* fields_end = strstr(line, " - ");
        if (sscanf(line, "%*d %*d %u:%u", &major_number, &minor_number) == 2 &&
            fields_end != nullptr && makedev(major_number, minor_number) == device) {
            devtmpfs = strncmp(fields_end + 3, "devtmpfs ", 9) == 0;
        }
    }
    fclose(table);
    return devtmpfs;
}

} // namespace

bool pseudo_file_system(uint64_t magic)
{
    return std::find(std::begin(PSEUDO_MAGICS), std::end(PSEUDO_MAGICS), magic) !=
           std::end(PSEUDO_MAGICS);
}

bool on_pseudo_file_system(int dir_fd)
{
    struct statfs fs {};

    if (fstatfs(dir_fd, &fs) != 0) {
        return false; // what cannot be told is searched, as it always was
    }
    uint64_t magic = magic_of(fs);
    if (magic == TMPFS_MAGIC || magic == RAMFS_MAGIC) {
        struct stat st {};

        return fstat(dir_fd, &st) == 0 && mounted_as_devtmpfs(st.st_dev);
    }
    return pseudo_file_system(magic);
}

bool changed_elsewhere_too(int dir_fd)
{
    struct statfs fs {};

    return fstatfs(dir_fd, &fs) != 0 ||
           std::find(std::begin(SHARED_MAGICS), std::end(SHARED_MAGICS), magic_of(fs)) !=
                   std::end(SHARED_MAGICS);
}

} // namespace fh

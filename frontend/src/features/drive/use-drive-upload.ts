import { useState } from "react";
import { toast } from "sonner";
import { driveCommands } from "@/bridge/commands";
import { errorMessage } from "@/bridge/errors";

// One toast for upload failures: a later one replaces it.
const UPLOAD_ERROR_TOAST = "drive-upload-error";
const UPLOAD_FALLBACK = "Could not save to Google Drive.";

/** Uploads a saved file to Google Drive, once per view. */
export function useDriveUpload() {
  const [uploading, setUploading] = useState(false);
  const [uploaded, setUploaded] = useState(false);

  async function upload(localPath: string) {
    setUploading(true);
    try {
      await driveCommands.uploadToDrive({ localPath, folderId: null });
      setUploaded(true);
    } catch (error) {
      toast.error(errorMessage(error, UPLOAD_FALLBACK), { id: UPLOAD_ERROR_TOAST });
    } finally {
      setUploading(false);
    }
  }

  return { uploading, uploaded, upload };
}

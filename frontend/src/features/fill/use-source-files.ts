import { useRef, useState } from "react";
import { toast } from "sonner";
import { fillCommands } from "@/bridge/commands";
import { planAddFiles, type SourceFile } from "./source-files";

/** The source-file list of one fill form. */
export function useSourceFiles() {
  const [files, setFiles] = useState<SourceFile[]>([]);
  const [validationError, setValidationError] = useState<string | null>(null);
  // Overlapping batches each check against the list as it stands when their sizes arrive.
  const latest = useRef<SourceFile[]>([]);

  function commit(next: SourceFile[]) {
    latest.current = next;
    setFiles(next);
  }

  async function addFiles(paths: string[]) {
    setValidationError(null);
    let sizes: (number | null)[];
    try {
      sizes = await fillCommands.getFileSizes(paths);
    } catch {
      return; // logged by the bridge
    }
    const plan = planAddFiles(latest.current, paths, sizes);
    if (plan.someUnreadable) toast.warning("Some files couldn't be read and were skipped.");
    if (plan.ok) commit(plan.files);
    else setValidationError(plan.message);
  }

  return {
    files,
    validationError,
    addFiles,
    removeFile: (path: string) => {
      commit(latest.current.filter((file) => file.path !== path));
      setValidationError(null);
    },
    clearFiles: () => {
      commit([]);
      setValidationError(null);
    },
  };
}
